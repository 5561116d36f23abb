// The editing side of the kill probe (bench/autosave_kill_probe.py): the real
// window, offscreen, opens a photo and edits it as a user does, typing values
// into the exposure and contrast boxes in bursts (a drag) and pauses, now and
// then leaving the photo for the next and coming back. Every value is logged,
// with the wall-clock time, before it is typed, so that the script can kill
// this process at any moment and compare what the adjustment store kept with
// what was on screen.
//   autosave_kill_probe PHOTO_A PHOTO_B LOG SEED
// Log lines: "<ms since the epoch> <photo path> <exposure> <contrast>".
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "app/browse/BrowserPane.h"
#include "app/browse/PhotoLoader.h"
#include "app/edit/CurrentPhoto.h"
#include "app/shell/MainForm.h"
#include "app/widgets/ImageView.h"
#include "app/edit/ViewerPane.h"
#include "app/widgets/ThumbnailStrip.h"

using namespace tavelo;

namespace {

bool OpenPhoto(TMainForm& form, const QString& path) {
    const QString dir = QFileInfo(path).absolutePath();
    if (form.Browser()->FolderMView1->Folder() != dir) {
        form.Browser()->FolderMView1->SetFolder(dir);
        if (!QTest::qWaitFor([&] { return !form.Browser()->FolderMView1->Listing(); }, 30000)) return false;
    }
    form.OpenPhoto(path);
    return QTest::qWaitFor(
        [&] {
            return form.Photo()->Loader()->Pending().isEmpty() && form.Viewer()->NewImageView->TheFileName == path &&
                   form.Photo()->ImageIsLoadedAndUpdated;
        },
        30000);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: autosave_kill_probe PHOTO_A PHOTO_B LOG SEED\n");
        return 2;
    }
    const QString photos[2] = {QFileInfo(argv[1]).absoluteFilePath(), QFileInfo(argv[2]).absoluteFilePath()};
    const int log = ::open(argv[3], O_WRONLY | O_CREAT | O_APPEND, 0644);
    QRandomGenerator random(quint32(std::atoi(argv[4])));
    TMainForm form;
    form.resize(1200, 800);
    form.show();
    int current = 0;
    if (!OpenPhoto(form, photos[current])) return 1;
    auto* exposure = form.findChild<QLineEdit*>("edtExposure");
    auto* contrast = form.findChild<QLineEdit*>("edtContrast");
    if (!exposure || !contrast) return 1;
    auto logLine = [&](const QString& photo, int e, int c) {
        const QByteArray line = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
                                QFile::encodeName(photo) + ' ' + QByteArray::number(e) + ' ' +
                                QByteArray::number(c) + '\n';
        if (::write(log, line.constData(), size_t(line.size())) < 0) std::perror("log");
    };
    logLine(photos[current], -999, -999);  // ready
    // A new pair of values per edit; never both 0 (a neutral slot deletes the file).
    int counter = int(random.bounded(5000));
    auto edit = [&] {
        ++counter;
        const int e = counter / 100 % 100 + 1, c = counter % 100 + 1;
        logLine(photos[current], e, c);
        exposure->setText(QString::number(e));
        contrast->setText(QString::number(c));
    };
    // Bursts of edits every 40 ms for 0.2 to 4 s, pauses of 0.3 to 4 s, and
    // one time in six the other photo is chosen (the store's guarding save).
    QTimer tick;
    qint64 phaseEnd = 0;
    bool editing = false;
    tick.setInterval(40);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now >= phaseEnd) {
            editing = !editing;
            phaseEnd = now + (editing ? 200 + random.bounded(3800) : 300 + random.bounded(3700));
            if (!editing && random.bounded(6) == 0) {
                tick.stop();
                current = 1 - current;
                logLine(photos[current], -1, -1);  // leaving: the other photo's values follow
                OpenPhoto(form, photos[current]);
                tick.start();
                return;
            }
        }
        if (editing) edit();
    });
    tick.start();
    return app.exec();
}
