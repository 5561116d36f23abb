#pragma once
// The export of the marked photos: asks where and how in the output dialog,
// then builds the photos on worker threads while the window shows which one is
// handled, answers the overwrite question in list order and stays usable. The
// window gives it the controls it drives and the few operations it needs.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

#include "core/export/ExportRunner.h"

class QAbstractButton;
class QLabel;
class QProgressBar;
class QWidget;

namespace tavelo {

class TBrowserPane;
class TFormFolderAndFormatSelection;
class TImageEnView;
class TSettingsKey;

// What the export drives outside its dialog.
struct TExportControls {
    QWidget* window = nullptr;
    TBrowserPane* browser = nullptr;     // marks, strip, folder tree
    TImageEnView* viewer = nullptr;      // the photo's size, the busy cursor
    QWidget* panelRight = nullptr;       // disabled while the export runs
    QLabel* lblImageInfo = nullptr;
    QLabel* Label14 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    QAbstractButton* SpeedButton62 = nullptr;  // cancels
};

class TExportController : public QObject {
    Q_OBJECT
public:
    explicit TExportController(const TExportControls& controls);
    ~TExportController() override;

    TFormFolderAndFormatSelection* Dialog() const { return fDialog; }

    // --- what the window provides ---
    // Stores the adjustments of the photo on screen (throws when it cannot).
    std::function<void()> SaveCurrentAdjustments;
    // Writes every setting of the program.
    std::function<void()> SaveSettingsInRegistry;
    // Shows a photo in the viewer as choosing it in the strip does.
    std::function<void(const QString& path)> ShowPhoto;
    // Waits for the full decode of the photo on screen (the output preview
    // shows its own pixels).
    std::function<void()> NeedFullPhoto;

    // --- state ---
    // Output folder and extension (".jpg") of the last export.
    QString fSaveFile_RecentFolder;
    QString fSaveFile_RecentExtension = QStringLiteral(".jpg");
    std::atomic<bool> ExportCancelled{false};
    // Photos built at once; 0: one per core.
    int Workers = 0;
    bool Running() const { return fRunning; }
    // What the last export did, photo by photo.
    const TExportSummary& LastSummary() const { return fSummary; }

    // --- handlers ---
    void ActionExportAllToFolderExecute();
    void SpeedButton62Click();

    void Retranslate();
    void LoadSettings(const TSettingsKey& key);
    void SaveSettings(TSettingsKey& key) const;

signals:
    // The photos start to be built (after the dialog); all are handled (before the end is reported).
    void started();
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool PrepareDialog();
    void Run(TExportJob job, const QStringList& files);
    void SetWorking(bool working);
    void ShowProgress(int done, int total, const QStringList& files);
    // Chooses a photo in the strip without loading it.
    void SelectInStrip(const QString& path);
    TOverwriteAnswer AskOverwrite(const std::string& fileName);
    void ReportEnd(const QString& error);

    TExportControls fControls;
    TFormFolderAndFormatSelection* fDialog = nullptr;
    bool fRunning = false;
    TExportSummary fSummary;
    QString fLastHandled;
};

}  // namespace tavelo
