#pragma once
// The folder tree: home, pictures, the file-system root and mounted volumes, read
// lazily as folders are expanded and kept up to date as the file system changes.
#include <QFileSystemWatcher>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

class QTimer;

namespace tavelo {

class TIEFolderTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TIEFolderTree(QWidget* parent = nullptr);

    // Expands down to a folder and selects it (the nearest existing parent when it is gone).
    void SetFolder(const QString& folder);
    QString Folder() const { return fFolder; }
    // Rebuilds the roots (mounted volumes come and go).
    void RefreshRoots();
    // The same with the mounted volumes already known (read off the window's thread).
    void RefreshRoots(const QStringList& volumes);

signals:
    void folderChange(const QString& folder);
    void mouseUp();
    // Something inside a watched folder changed (files too, not only sub-folders).
    void contentChanged(const QString& folder);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QTreeWidgetItem* AddRoot(const QString& caption, const QString& path, const QIcon& icon);
    void Populate(QTreeWidgetItem* item);
    void Refresh(const QString& dir);
    QTreeWidgetItem* ChildFor(QTreeWidgetItem* parent, const QString& path);
    static QString PathOf(const QTreeWidgetItem* item);
    void OnCurrent(QTreeWidgetItem* item);

    QFileSystemWatcher fWatcher;
    QStringList fVolumes;
    QString fFolder;
    QTimer* fVolumeTimer = nullptr;
    bool fVolumePollRunning = false;
};

}  // namespace tavelo
