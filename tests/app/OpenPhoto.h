#pragma once
// Opening a photo in the window as the browser does: its folder is shown in
// the strip first (the command state follows the strip), then the photo is
// chosen; waits until it is shown and rendered.
#include <QFileInfo>
#include <QTest>

#include "app/browse/PhotoLoader.h"
#include "app/edit/CurrentPhoto.h"
#include "app/shell/MainForm.h"
#include "app/widgets/ImageView.h"
#include "app/widgets/ThumbnailStrip.h"

namespace tavelo::test {

inline bool OpenInWindow(TMainForm& form, const QString& path, int timeoutMs = 20000) {
    const QString dir = QFileInfo(path).absolutePath();
    if (form.FolderMView1->Folder() != dir) {
        form.FolderMView1->SetFolder(dir);
        if (!QTest::qWaitFor([&] { return !form.FolderMView1->Listing(); }, timeoutMs)) return false;
    }
    form.OpenPhoto(path);
    return QTest::qWaitFor(
        [&] {
            return form.Loader->Pending().isEmpty() && form.NewImageView->TheFileName == path &&
                   form.Photo->ImageIsLoadedAndUpdated;
        },
        timeoutMs);
}

}  // namespace tavelo::test
