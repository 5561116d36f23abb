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
#include <vector>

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
};

// The item of a file as it is now on disk (false when it is gone).
bool StatThumbItem(const QString& path, TThumbItem& item);

// Names compared as people read them: runs of digits by value, letters without case.
int NaturalCompare(const QString& a, const QString& b);
void SortThumbItems(std::vector<TThumbItem>& items, TIESortBy by);

// Extensions of a mask ("*.jpg;*.png" or "mp4,mov"), lower case without the dot; "*" stays "*".
QStringList MaskExtensions(const QString& mask);

// The files (no folders, no hidden files) of a folder that pass the masks: an empty
// include list lets every file through, the exclusion list removes files.
std::vector<TThumbItem> ListFolder(const QString& folder, const QStringList& include, const QStringList& exclude,
                                   TIESortBy by);

class TThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void SetItems(std::vector<TThumbItem> items);
    void Sort(TIESortBy by);
    int Count() const { return int(fItems.size()); }
    const TThumbItem& Item(int row) const { return fItems[size_t(row)]; }
    int RowOf(const QString& path) const { return fRows.value(path, -1); }

    void SetMarked(int row, bool marked);
    int MarkedCount() const { return fMarked; }
    void SetState(int row, TThumbItem::TState state, const QSize& original = QSize());
    // The file of a row changed on disk: its new facts, waiting for a thumbnail.
    void SetVersion(int row, const TThumbItem& now);
    void Touch(int row);

    // The hint over a thumbnail.
    QString Hint(int row) const;

private:
    void Reindex();
    std::vector<TThumbItem> fItems;
    QHash<QString, int> fRows;
    int fMarked = 0;
};

}  // namespace tavelo
