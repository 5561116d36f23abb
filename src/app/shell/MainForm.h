#pragma once
// The main window: a hub that lays out its panes, carries the operations that
// span them and hands each event to the pane it belongs to. Every pane owns its
// controls, its state, its captions and its settings.
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>

class QFrame;
class QSplitter;

namespace tavelo {

class TActions;
class TAdjustmentClipboard;
class TAdjustmentColumn;
class TBrowserPane;
class TCurrentPhoto;
class TEditHistory;
class TExportController;
class TInspectPane;
class TRawPanel;
class TStatusBar;
class TTitleBar;
class TWindowKeys;
class TViewerPane;

inline const QString kVersionText = QStringLiteral("2.5");

// Set when the settings store held no settings at all (the very first run).
extern bool StartMaximized;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- the panes ---
    TBrowserPane* Browser() const { return fBrowser; }
    TCurrentPhoto* Photo() const { return fPhoto; }
    TActions* Actions() const { return fActions; }
    TViewerPane* Viewer() const { return fViewer; }
    TAdjustmentColumn* Adjustments() const { return fAdjustments; }
    TStatusBar* StatusBar() const { return fStatusBar; }
    TTitleBar* TitleBar() const { return fTitleBar; }
    TAdjustmentClipboard* Clipboard() const { return fClipboard; }
    TExportController* Export() const { return fExport; }
    TInspectPane* Inspect() const { return fInspect; }

    // --- operations that span the panes ---
    // A photo chosen in the browser: the current one is saved, this one loaded.
    void OpenPhoto(const QString& path);
    void SaveCurrentAdjustments();
    void UpdateCommandState();
    // The status line's size of the photo on screen (after its adjustments).
    void ShowPhotoSize();
    void UpdateCaption();
    void TranslateInterface();
    bool LoadSettingsFromRegistry();
    void SaveSettingsInRegistry();
    void SetFullScreen(bool enable);
    bool IsFullScreen() const { return fNoBorder; }
    bool FormCloseQuery();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    // Life cycle.
    void CreatePanes();
    void ConnectPanes();
    void FormCreate();
    void CreateWorkFolders();
    void FormShow();
    void FormActivate();
    void FormResize();
    void FormDestroy();
    void DeleteMagickTempFiles();
    void ApplyPanelSizes();
    Qt::Edges EdgesAt(const QPoint& pos) const;

    // Handlers of the window's own commands and events.
    void OpenChosenPhoto(const QString& path);
    void FolderMView1FolderChanged(bool empty);
    void ActionFullScreenExecute();
    void ActionAlwaysOnTopExecute();
    void ApplyStayOnTop();
    void ActionPrinterSetupExecute();
    void ActionPrinterPreviewExecute();
    void ActionExitExecute();
    void ActionContactUsExecute();
    void ActionVisitWebsiteExecute();
    void ActionTutorialExecute();
    void ActionAboutExecute();
    void ActionCheckForUpdatesExecute();
    void UpdateLanguageMenu();
    void LanguageMenuItemClick(int index);
    void AddLanguageClick();

    TTitleBar* fTitleBar = nullptr;
    TActions* fActions = nullptr;
    TBrowserPane* fBrowser = nullptr;
    TViewerPane* fViewer = nullptr;
    TAdjustmentColumn* fAdjustments = nullptr;
    TStatusBar* fStatusBar = nullptr;
    TCurrentPhoto* fPhoto = nullptr;
    TAdjustmentClipboard* fClipboard = nullptr;
    TExportController* fExport = nullptr;
    TInspectPane* fInspect = nullptr;
    std::unique_ptr<TWindowKeys> fKeys;  // photo stepping and marking, before any control
    QSplitter* SplitterMain = nullptr;    // left panel | viewer | adjustment column
    QSplitter* SplitterBottom = nullptr;  // above the thumbnail panel
    QFrame* PanelBot = nullptr;           // the strip and the status line

    // State (start-up values in FormCreate).
    bool CommandLineIsProcessed = false;
    bool SkipChangeEvent = false;
    QString strCaptionAdd_CardPrepare;  // "name - " of the photo on screen
    bool fStayOnTop = false;
    // Full screen: the window state and bounds before entering it.
    Qt::WindowStates prevws;
    QRect prevrect;
    // Widths of the side panels and height of the strip, applied once the window has its size.
    int fLeftWidth = 240;
    int fRightWidth = 290;
    int fGridHeight = 150;
    bool fNoBorder = false;
    bool fShownOnce = false;
    bool fDestroyed = false;
    // The splitter above the strip moved while a mouse button was held: the
    // adjustments are saved when the button is let go.
    bool fSplitterDragged = false;
};

}  // namespace tavelo
