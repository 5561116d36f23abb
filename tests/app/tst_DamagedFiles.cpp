// Bad or huge files never block browsing: only moderate photos are decoded
// ahead, a file that cannot be shown is shown as such inside the viewer (no
// message box, the keys go on), and a damaged JPEG shows what decodes.
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include "AppTest.h"
#include "PhotoFixtures.h"
#include "WindowTest.h"
#include "app/browse/PhotoLoader.h"
#include "app/edit/CurrentPhoto.h"
#include "app/shell/StatusBar.h"
#include "app/widgets/ImageView.h"
#include "core/base/EIEException.h"
#include "core/io/ImageIO.h"

using namespace tavelo;
using namespace tavelo::test;

class tst_DamagedFiles : public QObject, public WindowTest {
    Q_OBJECT

    QString Jpeg(const char* name, int w, int h) {
        const QString path = dir + "/" + name;
        WriteBytes(path, MakeJpeg(CornerMarked(w, h)));
        return path;
    }
    QString Bytes(const char* name, const QByteArray& bytes) {
        const QString path = dir + "/" + name;
        WriteBytes(path, bytes);
        return path;
    }
    void ShowInStrip() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->Browser()->FolderMView1->SetFolder(dir);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Browser()->FolderMView1->Listing(), 10000);
        form->Browser()->FolderMView1->SetSortBy(iesbFilename);  // a, b, c, d in this order
    }
    int Row(const QString& path) {
        for (int i = 0; i < form->Browser()->Count(); ++i)
            if (form->Browser()->FileAt(i) == path) return i;
        return -1;
    }

private slots:
    void init() { StartWindow(); }
    void cleanup() { StopWindow(); }

    // Neighbours are decoded ahead only when their header tells a size under
    // the bound; the photo asked for is decoded whatever its size.
    void prefetchOnlyModerateKnownSizes() {
        const QString a = Jpeg("a.jpg", 20, 20), big = Jpeg("b.jpg", 60, 40), c = Jpeg("c.jpg", 20, 20);
        // A BMP: its size is not read from headers here, so it is not decoded ahead.
        const QString unknown = dir + "/e.bmp";
        QVERIFY(CornerMarked(10, 10).save(unknown, "BMP"));
        TPhotoLoader& loader = *form->Photo()->Loader();
        loader.PrefetchMaxPixels = 1000;  // 20 x 20 fits, 60 x 40 does not
        ShowInStrip();
        QVERIFY(Open(a));
        loader.Prefetch({big});
        QTest::qWait(500);
        QVERIFY(!loader.IsCached(big));
        loader.Prefetch({c});
        QTRY_VERIFY_WITH_TIMEOUT(loader.IsCached(c), 10000);
        loader.Prefetch({c, unknown});
        QTest::qWait(500);
        QVERIFY(!loader.IsCached(unknown));
        // At most the two neighbours are kept.
        QVERIFY(loader.CachedCount() <= 2);
        QVERIFY(Open(big));  // asked for: decoded whatever its size
        QCOMPARE(View().Bitmap().Width(), 60);
    }

    // Stepping through damaged files with the keyboard: no message box, the
    // viewer shows the broken-file picture with the name and the reason, the
    // title and the size line name the file, and Right goes on to the next.
    void failuresShownInTheViewer() {
        const QString a = Jpeg("a.jpg", 40, 30);
        const QString bad = Bytes("b.jpg", QByteArray("\xFF\xD8\xFF\xE0 not really a photo", 26));
        const QString empty = Bytes("c.dng", QByteArray());
        const QString d = Jpeg("d.jpg", 40, 30);
        ShowInStrip();
        form->Browser()->FolderMView1->SetSelectedImage(Row(a));
        QTRY_COMPARE_WITH_TIMEOUT(View().TheFileName, a, 10000);
        View().setFocus();
        QTest::keyClick(&View(), Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(View().HasFailure(), 10000);
        QCOMPARE(View().FailureName(), QString("b.jpg"));
        QVERIFY(View().FailureReason().startsWith("This image could not be loaded."));
        QVERIFY(!View().HasImage());
        QVERIFY(form->windowTitle().startsWith("b.jpg - "));
        QVERIFY2(form->StatusBar()->lblImageInfo->text().contains("b.jpg"),
                 qPrintable(form->StatusBar()->lblImageInfo->text()));
        QVERIFY(form->Photo()->CurrentFileMD5Hash.isEmpty());  // nothing saved under its name
        QTest::keyClick(&View(), Qt::Key_Right);
        QTRY_COMPARE_WITH_TIMEOUT(View().FailureName(), QString("c.dng"), 10000);
        QVERIFY(form->windowTitle().startsWith("c.dng - "));
        QTest::keyClick(&View(), Qt::Key_Right);
        QTRY_COMPARE_WITH_TIMEOUT(View().TheFileName, d, 10000);
        QVERIFY(View().HasImage());
        QVERIFY(!View().HasFailure());
        QVERIFY2(watcher->seen.empty(), qPrintable(watcher->seen.empty() ? QString() : watcher->seen[0].text));
    }

    // A JPEG cut short, or ended by an EOI in the middle of its data, shows
    // the rows that decode and is marked damaged; export still refuses it.
    void damagedJpegShowsWhatDecodes_data() {
        QTest::addColumn<bool>("eoi");
        QTest::newRow("cut short") << false;
        QTest::newRow("EOI halfway") << true;
    }
    void damagedJpegShowsWhatDecodes() {
        QFETCH(bool, eoi);
        const QByteArray whole = MakeJpeg(CornerMarked(320, 240), 0, QByteArray(), 90);
        QByteArray cut = whole.left(whole.size() * 6 / 10);
        if (eoi) cut += QByteArray("\xFF\xD9", 2);
        const QString path = Bytes("cut.jpg", cut);
        QVERIFY(Open(path));
        QVERIFY(View().HasImage());
        QCOMPARE(View().Bitmap().Width(), 320);
        QVERIFY(form->Photo()->CurrentFileDamaged);
        QVERIFY2(form->StatusBar()->lblImageInfo->text().contains("(damaged)"),
                 qPrintable(form->StatusBar()->lblImageInfo->text()));
        QVERIFY(watcher->seen.empty());
        TIEImageIO io;  // as export and the command line read it
        TIEBitmap b;
        QVERIFY_THROWS_EXCEPTION(EIEException, io.LoadFromFile(path.toStdString(), b));
        // A whole photo after it carries no mark.
        QVERIFY(Open(Jpeg("whole.jpg", 32, 24)));
        QVERIFY(!form->Photo()->CurrentFileDamaged);
        QVERIFY(!form->StatusBar()->lblImageInfo->text().contains("(damaged)"));
    }
};

TAVELO_APP_TEST_MAIN(tst_DamagedFiles)
#include "tst_DamagedFiles.moc"
