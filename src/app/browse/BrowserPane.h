#pragma once
// The photo browser: the path box, the sort and filter boxes and the folder tree on the
// left, the thumbnail strip with its buttons at the bottom, and the marks. It tells the
// window what to do through its signals and never reaches into the window.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <functional>

namespace tavelo {

class TIEFolderTree;
class TRatingPane;
class TImageEnFolderMView;
class TSettingsKey;

class TBrowserPane : public QObject {
    Q_OBJECT
public:
    // Makes the two panels as children of window; the window places them.
    explicit TBrowserPane(QWidget* window);

    // The left panel (path box, sort and filter boxes, folder tree) and the strip
    // with its buttons.
    QFrame* PanelLeft = nullptr;
    QWidget* StripPanel = nullptr;
    QLineEdit* edPath_ = nullptr;
    QLabel* Label73 = nullptr;
    QComboBox* cmbSort = nullptr;
    QLabel* Label89 = nullptr;
    QComboBox* FilterComboBox1 = nullptr;
    TIEFolderTree* IEFolderTree1 = nullptr;
    TImageEnFolderMView* FolderMView1 = nullptr;
    QLabel* lblNoFiles2 = nullptr;
    QToolButton* btPrevious_ = nullptr;
    QToolButton* btNext_ = nullptr;
    QToolButton* SpeedButton5_ = nullptr;  // mark / unmark
    QToolButton* SpeedButton6_ = nullptr;  // mark / unmark all

    // Ratings, colour labels and the rating filter of the strip's photos.
    TRatingPane* Ratings() const { return fRatings; }

    // The strip's video exclusion mask.
    static const QString kVideoMask;

    // --- handlers ---
    void IEFolderTree1FolderChange(const QString& folder);
    void IEFolderTree1MouseUp();
    void FolderMView1SelectionChanging();
    void FolderMView1Changed();
    void FolderMView1AfterEvent();
    void FolderMView1Resize();
    void btNext_Click() { Step(1); }
    void btPrevious_Click() { Step(-1); }
    // The first and the last photo of the strip (Home and End).
    void GoToFirst();
    void GoToLast();
    void cmbSortChange();
    void FilterComboBox1Change();
    void SpeedButton5_Click();
    void SpeedButton6_Click();
    // Space anywhere in the window: flip the mark button, then as if it was clicked.
    void MarkKey();
    void FitThumbnailSize();

    // First show: read the strip's folder again, fill the filter list, open a folder in the
    // tree (a photo named on the command line opens its folder with the photo selected).
    void RereadStrip();
    void FillFilterList();
    void OpenInitialFolder(const QString& recentFolder, const QString& commandLinePath = QString());
    // Re-translates the captions it owns.
    void Retranslate();
    // Enables its buttons and shows the marks of the strip as they are.
    void UpdateCommandState();
    // The path box as wide as the tree, the "no photos" label centred under the window.
    void Relayout(const QWidget* window);
    // The sort order and the last folder shown.
    void LoadSettings(const TSettingsKey& key);
    void SaveSettings(TSettingsKey& key) const;
    // The folder shown last (the start folder of the next run).
    QString RecentFolder() const { return fRecentFolder; }
    // The photo chosen last (chosen again at the next start when its folder opens).
    QString RecentPhoto() const { return fRecentPhoto; }

    // The side in pixels the thumbnails get for a strip client height (a shown scroll bar
    // already taken off) at a given number of pixels per inch.
    static int ThumbnailSide(int clientHeight, double scale);

    // The save that guards leaving the photo on screen: false when it failed
    // (and was reported), and the selection stays where it is.
    std::function<bool()> SaveBeforeLeaving;

    // A file whose thumbnail worker died on it; loading it is refused for this session.
    bool IsKnownUnreadable(const QString& path) const;
    // The files the strip shows, in its order (the neighbours of a photo for prefetching).
    QString FileAt(int row) const;
    int Count() const;
    int Selected() const;
    // The files beside the selected one (next first), for the loader to prepare ahead.
    QStringList Neighbours() const;
    // The marked photos, in strip order.
    QStringList MarkedFiles() const;

signals:
    void photoChosen(const QString& path);
    void saveAdjustmentsRequested();
    void cancelCropRequested();
    void commandStateChanged();
    void stripFolderChanged(bool empty);
    void stripResized();

private:
    // Selects the next (delta 1) or previous (delta -1) photo, saving the current one's
    // adjustments first; nothing moves past either end.
    void Step(int delta);
    TRatingPane* fRatings = nullptr;
    bool fUserChoseFilter = false;
    QString fRecentFolder;
    QString fRecentPhoto;
};

}  // namespace tavelo
