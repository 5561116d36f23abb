// The strip shows each photo with its stored adjustments and marks it as
// edited; leaving an edited photo makes its thumbnail again.
#include <QDir>
#include <QImage>
#include <QLineEdit>

#include "AppTest.h"
#include "PhotoFixtures.h"
#include "WindowTest.h"
#include "app/widgets/ThumbnailStrip.h"
#include "thumbnailer/ThumbCache.h"

using namespace tavelo;
using namespace tavelo::test;

class tst_EditedThumbnails : public QObject, public WindowTest {
    Q_OBJECT

    TImageEnFolderMView& Strip() { return *form->Browser()->FolderMView1; }
    int Row(const QString& path) { return Strip().Model()->RowOf(QFileInfo(path).absoluteFilePath()); }
    // The row's thumbnail once it is in (and, with edited, once it shows the adjustments).
    QImage WaitThumb(const QString& path, bool edited) {
        QImage got;
        QTest::qWaitFor(
            [&] {
                if (Strip().Listing() || Row(path) < 0) return false;
                const QImage* img = Strip().Thumbnail(Row(path));
                if (!img || Strip().ThumbnailEdited(Row(path)) != edited) return false;
                got = *img;
                return true;
            },
            20000);
        return got;
    }
    static double Mean(const QImage& img) {
        const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
        double sum = 0;
        for (int y = 0; y < g.height(); ++y)
            for (int x = 0; x < g.width(); ++x) sum += g.constScanLine(y)[x];
        return sum / double(std::max(1, g.width() * g.height()));
    }

private slots:
    void init() { StartWindow(); }
    void cleanup() { StopWindow(); }

    // A strong exposure and a crop of the left half: the photo left shows
    // brighter and half as wide (the margins scaled to the thumbnail), with
    // the mark; the other photo stays plain. A new window shows the same from
    // the stored adjustments, made again by the worker without its cache entry.
    void leavingAnEditedPhotoShowsItsEdits() {
        QImage grey(400, 300, QImage::Format_RGB888);
        grey.fill(QColor(80, 80, 80));
        const QString a = dir + "/a.jpg", b = dir + "/b.jpg";
        WriteBytes(a, MakeJpeg(grey));
        grey.fill(QColor(90, 90, 90));  // another photo, so another key
        WriteBytes(b, MakeJpeg(grey));
        // Chosen in the strip, as the user does.
        Strip().SetFolder(dir);
        QTRY_VERIFY_WITH_TIMEOUT(!Strip().Listing() && Row(a) >= 0, 20000);
        Strip().SetSelectedImage(Row(a));
        QTRY_VERIFY_WITH_TIMEOUT(View().TheFileName == a && form->Photo()->ImageIsLoadedAndUpdated, 20000);
        const QImage plain = WaitThumb(a, false);
        QVERIFY(!plain.isNull());
        QVERIFY(std::abs(double(plain.width()) / plain.height() - 4.0 / 3.0) < 0.05);

        Box("edtExposure")->setText("80");
        Box("edtCropLeft")->setText("200");
        Strip().SetSelectedImage(Row(b));  // leaving a saves its chain
        QVERIFY(QFile::exists(StoredChainPath(a)));
        const QImage edited = WaitThumb(a, true);
        QVERIFY(!edited.isNull());
        QVERIFY2(Mean(edited) > Mean(plain) + 20, qPrintable(QString("%1 vs %2").arg(Mean(edited)).arg(Mean(plain))));
        QVERIFY2(std::abs(double(edited.width()) / edited.height() - 2.0 / 3.0) < 0.05,
                 qPrintable(QString("%1 x %2").arg(edited.width()).arg(edited.height())));
        QVERIFY(!WaitThumb(b, false).isNull());

        // Without the worker's cache entry, a new window makes it again from the stored chain.
        form.reset();
        QVERIFY(QDir(QFileInfo(thumbs::CacheRoot()).path() + "/tavelo-thumbnails").removeRecursively());
        form = std::make_unique<TMainForm>();
        Strip().SetFolder(dir);
        const QImage again = WaitThumb(a, true);
        QCOMPARE(again.size(), edited.size());
        QVERIFY(std::abs(Mean(again) - Mean(edited)) < 2);
        QVERIFY(!WaitThumb(b, false).isNull());
    }
};

QTEST_MAIN(tst_EditedThumbnails)
#include "tst_EditedThumbnails.moc"
