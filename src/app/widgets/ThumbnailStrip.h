#pragma once
// The thumbnail strip: one row of a folder's photos with check marks, sorting, a
// file-type mask and an exclusion mask. Listing runs on a thread, thumbnails come
// from worker processes (visible ones first) through an in-memory cache.
#include <QCache>
#include <QImage>
#include <QListView>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "app/widgets/ThumbnailModel.h"

namespace tavelo {

class TThumbnailPool;

class TImageEnFolderMView : public QListView {
    Q_OBJECT
public:
    explicit TImageEnFolderMView(QWidget* parent = nullptr);
    ~TImageEnFolderMView() override;

    // --- folder ---
    // Shows a folder; its files are read on a thread and appear together.
    void SetFolder(const QString& folder);
    QString Folder() const { return fFolder; }
    // Reads the current folder again (marks of files still there are kept).
    void ReadFolder();
    bool Listing() const { return fListing; }
    // Selects this file once the folder's list is in (the command line's photo).
    // Selects path once the folder is listed; with firstOtherwise, the first
    // photo when path is empty or not in the folder. Only a listing of
    // `folder` (when given) takes the request; another folder drops it.
    void SelectWhenListed(const QString& path, bool firstOtherwise = false, const QString& folder = QString()) {
        fSelectWhenListed = path;
        fFirstWhenListed = firstOtherwise;
        fSelectFolder = folder;
    }

    // --- settings ---
    QString FileTypesMask() const { return fIncludeMask; }
    void SetFileTypesMask(const QString& mask);
    QString ExclusionMask() const { return fExcludeMask; }
    void SetExclusionMask(const QString& mask);
    TIESortBy SortBy() const { return fSortBy; }
    void SetSortBy(TIESortBy by);
    // Thumbnail side in 96-per-inch units; shown scaled by Scale().
    int ThumbWidth() const { return fThumbSide; }
    void SetThumbSize(int side);
    // The strip's pixels per inch (0: the screen's) and the scale derived from it.
    int PixelsPerInch() const;
    void SetPixelsPerInch(int ppi) { fPixelsPerInch = ppi; }
    bool AutoScale = true;
    double Scale() const { return AutoScale ? PixelsPerInch() / 96.0 : 1.0; }
    // Height the thumbnails may fill: the client height less a shown scroll bar.
    int ClientHeightForThumbnails() const;

    // --- items ---
    int ImageCount() const { return fModel->Count(); }
    QString ImageFileName(int row) const { return fModel->Item(row).path; }
    int SelectedImage() const;
    void SetSelectedImage(int row);
    QList<int> SelectedRows() const;
    bool Checked(int row) const { return fModel->Item(row).marked; }
    void SetChecked(int row, bool marked);
    int CheckedCount() const { return fModel->MarkedCount(); }
    const TThumbnailModel* Model() const { return fModel; }
    TThumbItem::TState ThumbState(int row) const { return fModel->Item(row).state; }

    // Asked before the selected file changes (the photo on screen is saved);
    // on false the selection goes back to the file last chosen.
    std::function<bool()> CanLeaveSelection;

    // --- ratings ---
    // The rating of a shown row (unrated until read from the photo's XMP).
    const TPhotoRating& Rating(int row) const { return fModel->Item(row).rating; }
    // Sets a listed file's rating at once (what the strip shows; writing it is the caller's).
    void SetRating(const QString& path, const TPhotoRating& rating);
    // Shows only the files that pass (null: all), keeping the selection where it can.
    void SetRatingFilter(TThumbnailModel::TFilter filter);
    // Whether listing reads the files' ratings (off only to measure what reading costs).
    bool ReadsRatings = true;
    // Whether every listed file's rating has been read.
    bool RatingsRead() const { return !fListing && fRatingsPending == 0; }

    TThumbnailPool* Pool() const { return fPool; }
    bool IsKnownUnreadable(const QString& path) const;

    // For the delegate: the cached thumbnail of a row (null while it is made).
    const QImage* Thumbnail(int row);
    // Whether the row's cached thumbnail shows the photo's stored adjustments.
    bool ThumbnailEdited(int row) const;
    QRect CheckBoxRect(const QRect& cell) const;
    bool Hovered(int row) const { return row == fHoverRow; }
    int CellSide() const;

signals:
    void selectionChanging();          // before the selected file changes
    void imageSelected(const QString& path);
    void changed();                    // the list of thumbnails changed
    void folderChanged();              // a folder's list has been read
    void afterEvent();                 // after a mouse-up or key-up
    void resized();
    void marksChanged();
    void ratingsRead();                          // every listed file's rating is in
    void damagedSidecar(const QString& path);    // a sidecar that cannot be parsed

protected:
    // A row's data never changes its cell's size (every cell is CellSide()
    // square): the row is repainted, and the strip is not laid out again.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void StartListing(bool keepMarks);
    void ListingDone(quint64 generation, std::vector<TThumbItem> items, bool keepMarks);
    using TReadRatings = std::vector<std::pair<QString, TRatingRead>>;
    void RatingsDone(quint64 generation, const TReadRatings& ratings, bool last);
    // Runs a change of the shown rows and selects again what is still shown; when the
    // current file went, the one now in its place becomes current.
    void KeepSelectionAcross(const std::function<void()>& change);
    void OnReady(const QString& path, const QImage& image, const QSize& original, int px, bool edited);
    void OnFailed(const QString& path);
    int NeededPixels() const;
    void UpdateCellSize();
    void PrioritizeVisible();
    void ReselectChosen();

    TThumbnailModel* fModel = nullptr;
    TThumbnailPool* fPool = nullptr;
    QString fFolder;
    QString fIncludeMask, fExcludeMask;
    TIESortBy fSortBy = iesbNone;
    int fThumbSide = 96;
    int fPixelsPerInch = 0;
    quint64 fGeneration = 0;
    bool fListing = false;
    int fRatingsPending = 0;  // listings whose ratings are still being read
    // The listing whose ratings are still wanted, read by the listing thread.
    std::shared_ptr<std::atomic<quint64>> fLiveListing = std::make_shared<std::atomic<quint64>>(0);
    // Set once the thumbnails on screen are in: the listing thread reads the ratings of
    // the first screen at once and the others after that, so they do not slow it down.
    std::shared_ptr<std::atomic<bool>> fFirstScreenIn = std::make_shared<std::atomic<bool>>(false);
    void CheckFirstScreen();
    QString fSelectWhenListed;
    bool fFirstWhenListed = false;
    QString fSelectFolder;
    QString fChosen;  // the file last reported by ImageSelected
    int fHoverRow = -1;
    bool fSwallowRelease = false;
    // Thumbnails are kept by file name and the file's version: a file
    // replaced under its name never shows the picture it had before.
    struct TCached {
        QImage image;
        int px = 0;
        qint64 size = 0, modified = 0, changed = 0;
        bool edited = false;
    };
    // A chosen file is looked at again: when it changed since it was listed,
    // its thumbnail is made again.
    void RefreshFile(int row);
    // Whether a cached thumbnail is good enough for cells of px device pixels.
    static bool Serves(const TCached* c, const TThumbItem& it, int px);
    QCache<QString, TCached> fCache{1000};
    QSet<QString> fRequested;
    bool fPrioritizePosted = false;
};

}  // namespace tavelo
