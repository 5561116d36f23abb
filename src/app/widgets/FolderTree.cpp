/*
 * Shows a folder tree under several roots, fills it lazily and keeps it in step with the disk.
 * Each item stores its cleaned path and a populated flag as item data. Expanding an item lists its
 * sub-folders once and starts watching that folder, and each watcher notice re-reads the listing
 * of every populated item with that path, adding and dropping children in place. A timer polls
 * mounted volumes off the window's thread and rebuilds the roots only when the list differs.
 * SetFolder descends from the deepest root that holds a folder, and OnCurrent records the shown
 * folder, watches it and emits folderChange.
 */
#include "app/widgets/FolderTree.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStorageInfo>
#include <QStyle>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>

#include "app/platform/KnownFolders.h"
#include "app/widgets/ThumbnailModel.h"
#include "thumbnailer/LocalNames.h"

namespace tavelo {

namespace {

// The item's cleaned absolute path. SetFolder, ChildFor and Refresh compare paths by plain string
// equality, so every path stored here goes through QDir::cleanPath first.
constexpr int kPathRole = Qt::UserRole;
// Set once Populate has listed the children. Refresh only updates items with this flag, so a
// folder that was never expanded is read when it is first opened.
constexpr int kPopulatedRole = Qt::UserRole + 1;
const QString kPlaceholder = QStringLiteral("\x01");

// Folders the user mounted: removable media and network shares, not system mounts.
QStringList UserVolumes() {
    // On Windows every valid, ready volume counts. Elsewhere only mounts under /media/, /mnt/ or
    // /run/media/ count, and "/" never does.
    QStringList out;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        const QString root = s.rootPath();
#ifdef Q_OS_WIN
        if (s.isValid() && s.isReady()) out << root;
#else
        if (!s.isValid() || !s.isReady() || root == QLatin1String("/")) continue;
        if (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/mnt/")) ||
            root.startsWith(QLatin1String("/run/media/")))
            out << root;
#endif
    }
    // Sorted so that the timer's comparison with fVolumes sees a change in the volumes themselves,
    // not a different order of the same ones.
    out.sort();
    return out;
}

// Every sub-folder name the system gives, with its bytes (see LocalNames.h).
QStringList SubFolders(const QString& dir) {
    QStringList names;
    for (const TLocalEntry& e : ListLocalFolder(dir, false, true)) names << e.name;
    // Populate and Refresh both take names from here. Refresh merges children position by
    // position, so it relies on the existing children being in this same order.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return NaturalCompare(a, b) < 0; });
    return names;
}

}  // namespace

TIEFolderTree::TIEFolderTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setIndentation(23);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    // Listing happens once per item. Watching starts on every expand so that later changes inside
    // the folder reach Refresh.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        Populate(item);
        fWatcher.addPath(PathOf(item));
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        // The shown folder stays watched while collapsed, because OnCurrent relies on that watch
        // to show new or removed sub-folders.
        if (PathOf(item) != fFolder) fWatcher.removePath(PathOf(item));
    });
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { OnCurrent(item); });
    // One notice both updates the rows and tells listeners. The notice fires for any change in the
    // folder, including files.
    connect(&fWatcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& dir) {
        Refresh(dir);
        emit contentChanged(dir);
    });
    fVolumeTimer = new QTimer(this);
    fVolumeTimer->setInterval(4000);
    connect(fVolumeTimer, &QTimer::timeout, this, [this] {
        // Asking a hung network mount about itself can block: never on the window's thread.
        if (fVolumePollRunning) return;
        fVolumePollRunning = true;
        // The QPointer becomes null if the tree is destroyed while UserVolumes runs on the pool
        // thread. The queued lambda checks it before touching any member.
        QPointer<TIEFolderTree> self(this);
        QThreadPool::globalInstance()->start([self] {
            const QStringList volumes = UserVolumes();
            // Queued to the application object so the result is handled on its thread's event
            // loop, not on the pool thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, volumes] {
                    if (!self) return;
                    self->fVolumePollRunning = false;
                    // Roots are rebuilt only on a real change, because a rebuild clears every item
                    // and loses the expanded state.
                    if (volumes != self->fVolumes) self->RefreshRoots(volumes);
                },
                Qt::QueuedConnection);
        });
    });
    fVolumeTimer->start();
    // The first set of roots reads the volumes synchronously, once, before the timer takes over.
    RefreshRoots();
}

// A null item gives an empty path, which OnCurrent treats as "no folder".
QString TIEFolderTree::PathOf(const QTreeWidgetItem* item) { return item ? item->data(0, kPathRole).toString() : QString(); }

QTreeWidgetItem* TIEFolderTree::AddRoot(const QString& caption, const QString& path, const QIcon& icon) {
    auto* item = new QTreeWidgetItem(this, QStringList{caption});
    // Cleaned so that root comparisons in SetFolder and Refresh match child paths built the same
    // way. The tooltip shows native separators.
    item->setData(0, kPathRole, QDir::cleanPath(path));
    item->setIcon(0, icon);
    item->setToolTip(0, QDir::toNativeSeparators(path));
    // The expand arrow shows before anything is listed, so the user can open the root. Populate
    // hides the arrow if the root turns out to have no sub-folders.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void TIEFolderTree::RefreshRoots() { RefreshRoots(UserVolumes()); }

void TIEFolderTree::RefreshRoots(const QStringList& volumes) {
    // clear() deletes every item, so the current folder is kept here and selected again
    // afterwards.
    const QString keep = fFolder;
    {
        // Blocked so that clearing and re-adding items emits no currentItemChanged or expand
        // signals.
        QSignalBlocker block(this);
        clear();
        const QString home = QDir::homePath();
        // The caption is the home folder's last name, or the whole path when it has none, as for a
        // root path.
        AddRoot(QDir(home).dirName().isEmpty() ? home : QDir(home).dirName(), home,
                style()->standardIcon(QStyle::SP_DirHomeIcon));
        const QString pictures = PicturesLocation();
        // The pictures root is added only when it exists and is not the home folder itself.
        if (!pictures.isEmpty() && QFileInfo(pictures).isDir() && QDir::cleanPath(pictures) != QDir::cleanPath(home))
            AddRoot(QDir(pictures).dirName(), pictures, style()->standardIcon(QStyle::SP_DirIcon));
        for (const QFileInfo& root : QDir::drives())
            AddRoot(QDir::toNativeSeparators(root.absoluteFilePath()), root.absoluteFilePath(),
                    style()->standardIcon(QStyle::SP_DriveHDIcon));
        fVolumes = volumes;
        for (const QString& v : fVolumes)
            AddRoot(QDir(v).dirName(), v, style()->standardIcon(QStyle::SP_DriveNetIcon));
    }
    // fFolder is cleared during SetFolder so that Refresh's "current folder removed" branch cannot
    // match. With signals blocked OnCurrent never runs, so fFolder is restored by hand and no
    // folderChange is emitted for the same folder.
    if (!keep.isEmpty()) {
        fFolder.clear();
        QSignalBlocker block(this);
        SetFolder(keep);
        fFolder = keep;
    }
}

void TIEFolderTree::Populate(QTreeWidgetItem* item) {
    // The flag is set before listing, so an unreadable folder is not re-read on every expand.
    if (item->data(0, kPopulatedRole).toBool()) return;
    item->setData(0, kPopulatedRole, true);
    const QString dir = PathOf(item);
    const QStringList names = SubFolders(dir);
    const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const QString& n : names) {
        // Names starting with a dot are left out here and in Refresh alike, which keeps the two
        // child orders the same.
        if (n.startsWith(QLatin1Char('.'))) continue;
        auto* child = new QTreeWidgetItem(item, QStringList{DisplayName(n)});
        // The caption comes from DisplayName, but the stored path is built from the raw name so
        // that it matches the file system.
        child->setData(0, kPathRole, QDir::cleanPath(dir + QLatin1Char('/') + n));
        child->setIcon(0, icon);
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // Without sub-folders (or unreadable) there is nothing to expand.
    if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Brings the children of every populated item for dir in line with the disk. It removes children
// whose names are gone and inserts new ones at their sorted positions.
void TIEFolderTree::Refresh(const QString& dir) {
    const QString clean = QDir::cleanPath(dir);
    QList<QTreeWidgetItem*> items;
    // More than one item can carry the same path, for example a folder reachable both under home
    // and under the pictures root.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (PathOf(*it) == clean && (*it)->data(0, kPopulatedRole).toBool()) items << *it;
    // The folder itself was removed, so the parent's listing is refreshed instead and drops it
    // there.
    if (!LocalFileInfo(clean).isDir) {
        // The folder itself went away: its parent's listing shows that.
        Refresh(QFileInfo(clean).path());
        return;
    }
    QStringList names = SubFolders(clean);
    // Hidden names are removed before the merge so that positions line up with children added by
    // Populate.
    names.erase(std::remove_if(names.begin(), names.end(), [](const QString& n) { return n.startsWith('.'); }),
                names.end());
    const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
    for (QTreeWidgetItem* item : items) {
        // Blocked so that deleting the current item or inserting rows does not fire
        // currentItemChanged. It is unblocked only for the deliberate move below.
        QSignalBlocker block(this);
        // Walks backwards so that deleting child i does not shift the children still to be
        // checked.
        for (int i = item->childCount() - 1; i >= 0; --i)
            if (!names.contains(QFileInfo(PathOf(item->child(i))).fileName())) {
                QTreeWidgetItem* gone = item->child(i);
                // When the current folder is this child or lies inside it, the parent becomes
                // current first, with signals let through. OnCurrent then records the parent and
                // emits folderChange before the row is deleted.
                if (PathOf(gone) == fFolder || fFolder.startsWith(PathOf(gone) + QLatin1Char('/'))) {
                    block.unblock();
                    setCurrentItem(item);
                    block.reblock();
                }
                delete gone;
            }
        // Both lists are now in the same sorted order, so a name not at position i is new. For
        // example, children [a, c] and names [a, b, c]: i=0 matches, i=1 inserts b before c, and
        // i=2 matches c.
        for (int i = 0; i < names.size(); ++i) {
            if (i < item->childCount() && QFileInfo(PathOf(item->child(i))).fileName() == names[i]) continue;
            auto* child = new QTreeWidgetItem(QStringList{DisplayName(names[i])});
            child->setData(0, kPathRole, QDir::cleanPath(clean + QLatin1Char('/') + names[i]));
            child->setIcon(0, icon);
            child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            item->insertChild(i, child);
        }
        // The arrow tracks whether any children remain after the merge.
        item->setChildIndicatorPolicy(item->childCount() ? QTreeWidgetItem::ShowIndicator
                                                         : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
}

// Returns the child of parent whose path equals path or contains it, or nullptr if there is none.
QTreeWidgetItem* TIEFolderTree::ChildFor(QTreeWidgetItem* parent, const QString& path) {
    Populate(parent);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < parent->childCount(); ++i) {
            const QString p = PathOf(parent->child(i));
            // The trailing '/' stops "/a/bc" from matching the child "/a/b".
            if (path == p || path.startsWith(p + QLatin1Char('/'))) return parent->child(i);
        }
        // Made a moment ago, before the file-system watcher said so: read the parent again.
        if (pass == 0) Refresh(PathOf(parent));
    }
    return nullptr;
}

void TIEFolderTree::SetFolder(const QString& folder) {
    // Made absolute and clean, then walked up until an existing folder is found. A removed folder
    // therefore selects its nearest surviving parent.
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).path();
        // Stops at the file-system root, whose parent path is itself.
        if (up == path) break;
        path = up;
    }
    // The deepest root that holds the folder: pictures before home before the file-system root.
    QTreeWidgetItem* best = nullptr;
    int bestLength = -1;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QString root = PathOf(topLevelItem(i));
        // A root already ending in '/', such as "/" or "C:/", is used as is. For
        // "/home/u/Pictures/trip", both "/home/u" (7 characters) and "/home/u/Pictures" (16) hold
        // it, and the longer one wins.
        const bool holds = path == root || path.startsWith(root.endsWith('/') ? root : root + QLatin1Char('/'));
        if (holds && root.size() > bestLength) {
            best = topLevelItem(i);
            bestLength = int(root.size());
        }
    }
    // No root holds the folder, so the selection is left as it is.
    if (!best) return;
    QTreeWidgetItem* item = best;
    // Descends one level per pass. If a level cannot be found even after a re-read, it stops at
    // the deepest item reached.
    while (PathOf(item) != path) {
        QTreeWidgetItem* next = ChildFor(item, path);
        if (!next) break;
        // Expanding emits itemExpanded, which also starts the folder watch, unless the caller
        // blocked signals as RefreshRoots does.
        item->setExpanded(true);
        item = next;
    }
    setCurrentItem(item);
    // Centred: a row scrolled to the bottom edge is cut off once the window's
    // layout settles; the names stay at their left edge.
    scrollToItem(item, QAbstractItemView::PositionAtCenter);
    // The horizontal scroll is reset after scrolling to the item.
    horizontalScrollBar()->setValue(0);
}

void TIEFolderTree::OnCurrent(QTreeWidgetItem* item) {
    const QString path = PathOf(item);
    // Re-selecting the same folder, or an item without a path, does nothing.
    if (path.isEmpty() || path == fFolder) return;
    // The old shown folder stops being watched unless an expanded item still shows it, because
    // expanded folders keep their own watch.
    if (!fFolder.isEmpty() && !fWatcher.directories().isEmpty()) {
        bool expanded = false;
        for (QTreeWidgetItemIterator it(this); *it; ++it)
            if (PathOf(*it) == fFolder && (*it)->isExpanded()) expanded = true;
        if (!expanded) fWatcher.removePath(fFolder);
    }
    fFolder = path;
    // The shown folder is watched too, so a folder made or removed inside it appears.
    fWatcher.addPath(path);
    emit folderChange(path);
}

// The base handler runs first, so selection changes from this click are done before mouseUp is
// emitted.
void TIEFolderTree::mouseReleaseEvent(QMouseEvent* e) {
    QTreeWidget::mouseReleaseEvent(e);
    emit mouseUp();
}

}  // namespace tavelo
