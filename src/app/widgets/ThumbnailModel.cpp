/*
 * Lists a folder's files into TThumbItem records and keeps them in a list model for the thumbnail
 * strip. ListFolder filters the entries by extension, records each entry's size, times and listing
 * order, then sorts them with SortThumbItems, whose keys all fall back to NaturalCompare on the
 * name. TThumbnailModel holds every item in fItems and shows only those passing the filter; fShown
 * maps rows to fItems, and fIndex, fRows and fMarked are derived from both. Reindex rebuilds all
 * four and must follow any change to the items, their order or the filter, inside a model reset or
 * layout change.
 */
#include "app/widgets/ThumbnailModel.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

#include "app/i18n/Translate.h"
#include "thumbnailer/LocalNames.h"

namespace tavelo {

// Returns -1, 0 or 1. Example: "img9" against "img10" compares the runs 9 and 10; one digit is
// fewer than two, so -1.
int NaturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    const qsizetype na = a.size(), nb = b.size();
    while (i < na && j < nb) {
        const QChar ca = a[i], cb = b[j];
        if (ca.isDigit() && cb.isDigit()) {
            // Leading zeros are skipped, so "007" and "7" compare equal as numbers.
            qsizetype ia = i, jb = j;
            while (ia < na && a[ia] == QLatin1Char('0')) ++ia;
            while (jb < nb && b[jb] == QLatin1Char('0')) ++jb;
            qsizetype ea = ia, eb = jb;
            while (ea < na && a[ea].isDigit()) ++ea;
            while (eb < nb && b[eb].isDigit()) ++eb;
            // More significant digits is the larger number; equal lengths compare digit by digit.
            if (ea - ia != eb - jb) return ea - ia < eb - jb ? -1 : 1;
            for (qsizetype k = 0; k < ea - ia; ++k)
                if (a[ia + k] != b[jb + k]) return a[ia + k] < b[jb + k] ? -1 : 1;
            // Both sides move past their whole runs, zeros included, even when those runs differ
            // in length.
            i = ea;
            j = eb;
            continue;
        }
        // Other characters compare by case-folded UTF-16 code unit, so "A" equals "a" here.
        const QChar fa = ca.toCaseFolded(), fb = cb.toCaseFolded();
        if (fa != fb) return fa < fb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the shorter comes first: "abc" before "abcd".
    if (i < na) return 1;
    if (j < nb) return -1;
    return 0;
}

void SortThumbItems(std::vector<TThumbItem>& items, TIESortBy by) {
    auto byName = [](const TThumbItem& x, const TThumbItem& y) {
        const int c = NaturalCompare(x.name, y.name);
        // Names NaturalCompare calls equal, such as "a01" and "a1" or "A" and "a", are ordered by
        // plain QString comparison, so the order does not depend on std::sort, which is not
        // stable.
        return c != 0 ? c < 0 : x.name < y.name;
    };
    auto ext = [](const TThumbItem& x) { return QFileInfo(x.name).suffix().toLower(); };
    switch (by) {
    case iesbNone:
        std::sort(items.begin(), items.end(),
                  [](const TThumbItem& x, const TThumbItem& y) { return x.folderOrder < y.folderOrder; });
        break;
    case iesbFilename: std::sort(items.begin(), items.end(), byName); break;
    case iesbFileExtension:
        std::sort(items.begin(), items.end(), [&](const TThumbItem& x, const TThumbItem& y) {
            const int c = NaturalCompare(ext(x), ext(y));
            return c != 0 ? c < 0 : byName(x, y);
        });
        break;
    case iesbFileSize:
        std::sort(items.begin(), items.end(), [&](const TThumbItem& x, const TThumbItem& y) {
            return x.size != y.size ? x.size < y.size : byName(x, y);
        });
        break;
    case iesbCreateDate:
        std::sort(items.begin(), items.end(), [&](const TThumbItem& x, const TThumbItem& y) {
            return x.created != y.created ? x.created < y.created : byName(x, y);
        });
        break;
    case iesbEditDate:
        std::sort(items.begin(), items.end(), [&](const TThumbItem& x, const TThumbItem& y) {
            return x.modified != y.modified ? x.modified < y.modified : byName(x, y);
        });
        break;
    }
}

QStringList MaskExtensions(const QString& mask) {
    QStringList out;
    // Example: "*.JPG; .png,,mp4" yields "jpg", "png" and "mp4"; empty parts are dropped, "*"
    // stays as it is, and "*." becomes empty and is dropped too.
    for (QString part : mask.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts)) {
        part = part.trimmed().toLower();
        if (part.startsWith(QLatin1String("*."))) part = part.mid(2);
        else if (part.startsWith(QLatin1Char('.'))) part = part.mid(1);
        if (!part.isEmpty()) out << part;
    }
    return out;
}

std::vector<TThumbItem> ListFolder(const QString& folder, const QStringList& include, const QStringList& exclude,
                                   TIESortBy by) {
    std::vector<TThumbItem> items;
    const bool all = include.isEmpty() || include.contains(QStringLiteral("*"));
    // Listed by the system's own calls: every name it gives, with its bytes
    // (the image library's iterator skips names that are not valid UTF-8).
    int order = 0;
    // Absolute and cleaned, with one trailing slash, so that each item's path is base plus name.
    QString base = QDir::cleanPath(QDir(folder).absolutePath());
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    for (const TLocalEntry& e : ListLocalFolder(folder, true, false)) {
        const QString ext = QFileInfo(e.name).suffix().toLower();
        // Sidecars carry a photo's ratings; they are not photos themselves.
        if (ext == QLatin1String("xmp") || exclude.contains(ext)) continue;
        if (!all && !include.contains(ext)) continue;
        TThumbItem item;
        item.path = base + e.name;
        item.name = e.name;
        item.size = e.info.size;
        item.modified = e.info.modifiedMs;
        item.changed = e.info.changedMs;
        item.created = e.info.bornMs;
        // Counts only accepted entries, giving the 0-based listing order that iesbNone sorts by.
        item.folderOrder = order++;
        items.push_back(std::move(item));
    }
    SortThumbItems(items, by);
    return items;
}

// A flat list: no index has children.
int TThumbnailModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

QVariant TThumbnailModel::data(const QModelIndex& index, int role) const {
    // Rows past Count, which can occur in a stale index, return an empty variant.
    if (!index.isValid() || index.row() >= Count()) return {};
    const TThumbItem& it = Item(index.row());
    switch (role) {
    case Qt::ToolTipRole: return Hint(index.row());
    case Qt::CheckStateRole: return it.marked ? Qt::Checked : Qt::Unchecked;
    case Qt::UserRole: return it.path;
    default: return {};
    }
}

QString TThumbnailModel::Hint(int row) const {
    const TThumbItem& it = Item(row);
    const QLocale loc;
    QStringList lines{DisplayName(it.name)};
    // The dimensions are shown only once SetState has recorded a valid size.
    if (it.original.isValid() && it.original.width() > 0)
        lines << QStringLiteral("%1 x %2").arg(it.original.width()).arg(it.original.height());
    lines << TranslateText("File Size") + QStringLiteral(": ") + loc.formattedDataSize(it.size);
    lines << TranslateText("Date of Modification") + QStringLiteral(": ") +
                 loc.toString(QDateTime::fromMSecsSinceEpoch(it.modified), QLocale::ShortFormat);
    return lines.join(QLatin1Char('\n'));
}

void TThumbnailModel::SetItems(std::vector<TThumbItem> items) {
    beginResetModel();
    // The items are moved in, and Reindex applies the current filter to them.
    fItems = std::move(items);
    Reindex();
    endResetModel();
}

void TThumbnailModel::SetFilter(TFilter filter) {
    beginResetModel();
    fFilter = std::move(filter);
    Reindex();
    endResetModel();
}

void TThumbnailModel::Refilter() {
    std::vector<int> shown;
    for (size_t i = 0; i < fItems.size(); ++i)
        if (Passes(fItems[i])) shown.push_back(int(i));
    // When the shown set is unchanged the view is not reset; SetRating can leave fShown stale
    // until this runs.
    if (shown == fShown) return;
    beginResetModel();
    Reindex();
    endResetModel();
}

int TThumbnailModel::RowOf(const QString& path) const { return fRows.value(path, -1); }

const TThumbItem* TThumbnailModel::Find(const QString& path) const {
    const int i = fIndex.value(path, -1);
    // Finds hidden files too; the pointer is invalidated by SetItems and Sort, which replace or
    // reorder fItems.
    return i < 0 ? nullptr : &fItems[size_t(i)];
}

void TThumbnailModel::Sort(TIESortBy by) {
    emit layoutAboutToBeChanged();
    // Persistent indexes are remembered by path, since Sort reorders fItems and Reindex renumbers
    // the rows.
    const QModelIndexList before = persistentIndexList();
    QStringList paths;
    for (const QModelIndex& i : before) paths << (i.isValid() ? Item(i.row()).path : QString());
    SortThumbItems(fItems, by);
    Reindex();
    QModelIndexList after;
    // An index whose path is not shown after the sort becomes invalid.
    for (const QString& p : paths) after << (p.isEmpty() || RowOf(p) < 0 ? QModelIndex() : index(RowOf(p)));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void TThumbnailModel::Reindex() {
    fIndex.clear();
    fRows.clear();
    fShown.clear();
    fMarked = 0;
    // fIndex covers every item and fRows only the shown ones; if two items share a path, the later
    // one's entry wins.
    fIndex.reserve(qsizetype(fItems.size()));
    for (size_t i = 0; i < fItems.size(); ++i) {
        fIndex.insert(fItems[i].path, int(i));
        if (!Passes(fItems[i])) continue;
        fRows.insert(fItems[i].path, int(fShown.size()));
        fShown.push_back(int(i));
        // fMarked counts only the shown marked items; a hidden item's mark is kept but not
        // counted.
        fMarked += fItems[i].marked ? 1 : 0;
    }
}

void TThumbnailModel::SetMarked(int row, bool marked) {
    TThumbItem& it = Mutable(row);
    // Returning on no change keeps fMarked from counting the same item twice. The row must be a
    // valid shown row: Mutable does no bounds check.
    if (it.marked == marked) return;
    it.marked = marked;
    fMarked += marked ? 1 : -1;
    Touch(row);
}

void TThumbnailModel::SetState(int row, TThumbItem::TState state, const QSize& original) {
    TThumbItem& it = Mutable(row);
    it.state = state;
    // A state change without a valid size keeps the size already known.
    if (original.isValid() && original.width() > 0) it.original = original;
    Touch(row);
}

void TThumbnailModel::SetVersion(int row, const TThumbItem& now) {
    TThumbItem& it = Mutable(row);
    it.size = now.size;
    it.modified = now.modified;
    it.changed = now.changed;
    // A new version may have a different size, so the known size is cleared; a Ready item waits
    // for a new thumbnail, while an Unreadable one stays Unreadable.
    it.original = QSize();
    if (it.state == TThumbItem::Ready) it.state = TThumbItem::Waiting;
    Touch(row);
}

bool StatThumbItem(const QString& path, TThumbItem& item) {
    const TLocalFileInfo fi = LocalFileInfo(path);
    if (!fi.exists) return false;
    // Only the three fields that SameVersion compares are updated; the item's other fields are
    // left as they were.
    item.size = fi.size;
    item.modified = fi.modifiedMs;
    item.changed = fi.changedMs;
    return true;
}

void TThumbnailModel::SetRating(const QString& path, const TPhotoRating& rating, bool touch) {
    const int i = fIndex.value(path, -1);
    // A path that is not listed is ignored.
    if (i < 0) return;
    fItems[size_t(i)].rating = rating;
    fItems[size_t(i)].ratingKnown = true;
    // A hidden file has no row (RowOf returns -1), so nothing is repainted for it.
    const int row = touch ? RowOf(path) : -1;
    if (row >= 0) Touch(row);
}

void TThumbnailModel::Touch(int row) {
    const QModelIndex i = index(row);
    emit dataChanged(i, i);
}

}  // namespace tavelo
