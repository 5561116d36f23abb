#pragma once
// A main window on a fresh home with a photo folder, and opening photos in it
// as the browser does.
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "AppTest.h"

#include "app/browse/PhotoLoader.h"
#include "app/edit/CurrentPhoto.h"
#include "app/platform/KnownFolders.h"
#include "app/shell/MainForm.h"
#include "app/widgets/ImageView.h"
#include "app/widgets/ThumbnailStrip.h"
#include "core/io/FileMD5.h"

namespace tavelo::test {

// Opening a photo: its folder is shown in the strip first (the command state
// follows the strip), then the photo is chosen; waits until it is shown and rendered.
inline bool OpenInWindow(TMainForm& form, const QString& path, int timeoutMs = 20000) {
    const QString dir = QFileInfo(path).absolutePath();
    if (form.FolderMView1->Folder() != dir) {
        form.FolderMView1->SetFolder(dir);
        if (!QTest::qWaitFor([&] { return !form.FolderMView1->Listing(); }, timeoutMs)) return false;
    }
    form.OpenPhoto(path);
    return QTest::qWaitFor(
        [&] {
            return form.Photo->Loader()->Pending().isEmpty() && form.NewImageView->TheFileName == path &&
                   form.Photo->ImageIsLoadedAndUpdated;
        },
        timeoutMs);
}

// Mixed into a test class: init() calls StartWindow, cleanup() StopWindow.
struct WindowTest {
    std::unique_ptr<FreshHome> home;
    std::unique_ptr<ModalWatcher> watcher;
    std::unique_ptr<TMainForm> form;
    QString dir;  // the photos' folder

    void StartWindow() {
        home = std::make_unique<FreshHome>();
        watcher = std::make_unique<ModalWatcher>();
        form = std::make_unique<TMainForm>();
        form->resize(1200, 800);
        dir = home->Path("photos");
        QDir().mkpath(dir);
    }
    void StopWindow() {
        form.reset();
        watcher.reset();
        home.reset();
    }

    TImageEnView& View() { return *form->NewImageView; }
    QLineEdit* Box(const char* name) { return form->findChild<QLineEdit*>(name); }
    bool Open(const QString& path, int timeoutMs = 20000) { return OpenInWindow(*form, path, timeoutMs); }
    // A stored adjustment file of the photo with that key (ext ".ndeg" or ".nder").
    QString Stored(const QString& key, const char* ext) const { return AdjustmentFolder + "/" + key + ext; }
    QString StoredChainPath(const QString& photo) const {
        return Stored(QString::fromStdString(FileMD5Hex(photo.toStdString())), ".ndeg");
    }
};

}  // namespace tavelo::test
