#pragma once
// The items of the thumbnail strip: one file each, with its mark and the facts the
// hint and the sort keys need. Listing a folder is a plain function so it can run
// off the window's thread.
#include <QAbstractListModel>
#include <QHash>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/io/PhotoRating.h"

namespace tavelo {

// The strip's sort keys.
enum TIESortBy : uint8_t { iesbNone, iesbFilename, iesbFileExtension, iesbFileSize, iesbCreateDate, iesbEditDate };

struct TThumbItem {
    enum TState : uint8_t { Waiting, Ready, Unreadable };
    QString path;  // absolute
    QString name;
    qint64 size = 0;
    qint64 created = 0;   // ms since the epoch
    qint64 modified = 0;  // ms since the epoch
    qint64 changed = 0;   // the inode's change time, ms since the epoch
    int folderOrder = 0;
    bool marked = false;
    TState state = Waiting;
    QSize original;  // the image's size once a thumbnail told it
    // Which version of the file this is: a file replaced in place (copied
    // over, or another file renamed onto its name) is another version.
    bool SameVersion(const TThumbItem& o) const {
        return size == o.size && modified == o.modified && changed == o.changed;
    }
    // The rating and colour label, once read from the photo's XMP.
    bool ratingKnown = false;
    TPhotoRating rating;
};

// The item of a file as it is now on disk (false when it is gone).
bool StatThumbItem(const QString& path, TThumbItem& item);

// Names compared as people read them: runs of digits by value, letters without case.
int NaturalCompare(const QString& a, const QString& b);
void SortThumbItems(std::vector<TThumbItem>& items, TIESortBy by);

// Extensions of a mask ("*.jpg;*.png" or "mp4,mov"), lower case without the dot; "*" stays "*".
QStringList MaskExtensions(const QString& mask);

// The files (no folders, no hidden files, no ".xmp" sidecars) of a folder that pass
// the masks: an empty include list lets every file through, the exclusion list
// removes files.
std::vector<TThumbItem> ListFolder(const QString& folder, const QStringList& include, const QStringList& exclude,
                                   TIESortBy by);

// The strip's items. It holds every listed file; a filter (the rating filter) chooses
// the ones shown, and rows count only those. Marks and ratings of hidden files are kept.
class TThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    using TFilter = std::function<bool(const TThumbItem&)>;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void SetItems(std::vector<TThumbItem> items);
    void Sort(TIESortBy by);
    int Count() const { return int(fShown.size()); }
    const TThumbItem& Item(int row) const { return fItems[size_t(fShown[size_t(row)])]; }
    int RowOf(const QString& path) const;
    // Every listed file, shown or not.
    const std::vector<TThumbItem>& AllItems() const { return fItems; }
    const TThumbItem* Find(const QString& path) const;

    // Chooses the shown files (null: all). Rows change: the view is reset.
    void SetFilter(TFilter filter);
    bool Filtered() const { return bool(fFilter); }
    bool Passes(const TThumbItem& it) const { return !fFilter || fFilter(it); }

    void SetMarked(int row, bool marked);
    int MarkedCount() const { return fMarked; }
    void SetState(int row, TThumbItem::TState state, const QSize& original = QSize());
    // The file of a row changed on disk: its new facts, waiting for a thumbnail.
    void SetVersion(int row, const TThumbItem& now);
    // Sets a listed file's rating; a shown file that no longer passes the filter stays
    // shown until Refilter.
    // Without touch the view is not told (many at once: the caller repaints once).
    void SetRating(const QString& path, const TPhotoRating& rating, bool touch = true);
    // Shows again exactly the files that pass the filter.
    void Refilter();
    void Touch(int row);

    // The hint over a thumbnail.
    QString Hint(int row) const;

private:
    TThumbItem& Mutable(int row) { return fItems[size_t(fShown[size_t(row)])]; }
    void Reindex();
    std::vector<TThumbItem> fItems;
    std::vector<int> fShown;       // indexes into fItems, in order
    QHash<QString, int> fIndex;    // path -> index into fItems
    QHash<QString, int> fRows;     // path -> shown row
    TFilter fFilter;
    int fMarked = 0;               // marked among the shown files
};

}  // namespace tavelo
