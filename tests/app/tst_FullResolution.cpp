// The photo at full resolution in the window: 100 % is one photo pixel per
// device pixel, the full render replaces the live preview only for the state
// on screen, and the size line and the crop tool speak of the photo's pixels.
#include <QAction>
#include <QLineEdit>
#include <QThread>

#include "AppTest.h"
#include "WindowTest.h"
#include "app/edit/CropTool.h"
#include "app/edit/CurrentPhoto.h"
#include "app/edit/PreviewRenderer.h"
#include "app/edit/ViewerPane.h"
#include "app/shell/Actions.h"
#include "app/shell/MainForm.h"
#include "app/shell/StatusBar.h"
#include "app/widgets/ImageView.h"
#include "core/effects/EffectsList.h"
#include "core/processing/ImageProc.h"

using namespace tavelo;
using namespace tavelo::test;

class tst_FullResolution : public QObject, public WindowTest {
    Q_OBJECT

    TPreviewRenderer& Renderer() { return *form->Photo()->Renderer(); }
    bool Open(const QString& path) { return WindowTest::Open(path, 30000); }
    // A 4000 x 3000 photo of one-pixel black and white squares (PNG keeps them exact).
    QString Checkerboard() {
        const QString path = dir + "/checker.png";
        QImage img(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) row[x] = ((x + y) & 1) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        }
        img.save(path, "PNG");
        return path;
    }
    QString Gradient(const char* name, int w, int h) {
        const QString path = dir + "/" + name;
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x * 7 + y * 3) % 256));
        img.save(path, "PNG");
        return path;
    }
    QImage Shot() {
        // Once zooming has settled (nearest sampling until then).
        QTest::qWaitFor([&] { return View().Settled(); }, 2000);
        View().viewport()->repaint();
        return View().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The share of horizontally neighbouring pixels in the middle of the
    // view that differ by more than 200 in green.
    double Alternation(const QImage& shot) {
        int alternating = 0, n = 0;
        for (int y = shot.height() / 2 - 20; y < shot.height() / 2 + 20; ++y)
            for (int x = shot.width() / 2 - 50; x < shot.width() / 2 + 50; ++x, ++n)
                alternating += std::abs(qGreen(shot.pixel(x, y)) - qGreen(shot.pixel(x + 1, y))) > 200;
        return double(alternating) / n;
    }
    bool WaitFullFrame(int shown) {
        return QTest::qWaitFor([&] { return Renderer().FullFramesShown() > shown && View().ShowsFullFrame(); }, 20000);
    }
    // The chain on the whole original, as an export renders it.
    std::unique_ptr<TIEBitmap> ExportRender() {
        TIEImageEffectsList& chain = View().Bitmap().EffectsChain();
        auto out = std::make_unique<TIEBitmap>();
        out->Assign(chain.OriginalBitmap());
        TIEImageEffectsList copy;
        copy.Assign(chain);
        ApplyChainFullResolution(*out, copy);
        return out;
    }

private slots:
    void init() {
        StartWindow();
        TCropTool::CropHintShown = true;
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() { StopWindow(); }

    // The live preview of the checkerboard is a reduced copy (grey at any
    // zoom); "Zoom 100%" shows the photo's own pixels from the full render.
    void checkerboardAt100() {
        QVERIFY(Open(Checkerboard()));
        QCOMPARE(View().PhotoScale(), 2.5);  // 4000 -> 1600
        QVERIFY(!View().NeedsFullResolution());  // fitted, the preview has enough pixels
        form->Actions()->Get(TActionId::ActionZoom100)->trigger();
        QCOMPARE(form->Viewer()->EdZoomPrepare->text(), QString("100%"));
        QCOMPARE(View().PhotoZoom(), 100.0);
        QVERIFY(View().NeedsFullResolution());
        QVERIFY(WaitFullFrame(0));
        QCOMPARE(View().FullFrame()->Width(), 4000);
        const QImage shot = Shot();
        QVERIFY2(Alternation(shot) > 0.99, qPrintable(QString::number(Alternation(shot))));
        // The before view at 100 % is the original's own pixels too.
        View().SetShowBefore(true);
        QVERIFY(Alternation(Shot()) > 0.99);
        View().SetShowBefore(false);
        // Z fits again; fitted, the preview is the picture.
        form->Viewer()->ActionZoomToggleExecute();
        QVERIFY(View().AutoFit());
        QVERIFY(!View().ShowsFullFrame());
        QVERIFY(Alternation(Shot()) < 0.05);
        // A middle click goes to 100 % at the pointer: the photo point under it stays.
        const QPointF at(200, 150);
        const QPointF anchor = View().ViewToBitmap(at);
        QTest::mouseClick(View().viewport(), Qt::MiddleButton, Qt::NoModifier, at.toPoint());
        QCOMPARE(qRound(View().PhotoZoom()), 100);
        QVERIFY(QLineF(View().ViewToBitmap(at), anchor).length() < 1.0);
        QCOMPARE(form->Viewer()->EdZoomPrepare->text(), QString("100%"));
        // The full render of the state on screen is kept: no new render.
        QVERIFY(View().ShowsFullFrame());
        QCOMPARE(Renderer().FullFramesShown(), 1);
        // Typing a zoom speaks of photo pixels too.
        form->Viewer()->EdZoomPrepare->setText("50");
        form->Viewer()->EdZoomPrepareKeyDown();
        QCOMPARE(qRound(View().PhotoZoom()), 50);
    }

    // Two photos with previews of the same size fit at the same internal zoom:
    // the box still follows the photo's own pixels when the other one is shown.
    void zoomBoxFollowsThePhoto() {
        auto boxMatches = [&] {
            return form->Viewer()->EdZoomPrepare->text() == QString::number(qRound(View().PhotoZoom())) + '%';
        };
        QVERIFY(Open(Gradient("large.png", 4000, 3000)));
        QVERIFY(boxMatches());
        const QString large = form->Viewer()->EdZoomPrepare->text();
        QVERIFY(Open(Gradient("smaller.png", 3200, 2400)));
        QVERIFY(boxMatches());
        QVERIFY(form->Viewer()->EdZoomPrepare->text() != large);
    }

    // Without adjustments the before view is the after view, pixel for pixel,
    // fitted (from the reduced copy) and at 100 % (from the original).
    void beforeViewMatchesAfter() {
        QVERIFY(Open(Gradient("g.png", 4000, 3000)));
        const QImage fitted = Shot();
        View().SetShowBefore(true);
        QCOMPARE(Shot(), fitted);
        View().SetShowBefore(false);
        form->Viewer()->ActionZoom100Execute();
        QVERIFY(WaitFullFrame(0));
        const QImage full = Shot();
        View().SetShowBefore(true);
        QCOMPARE(Shot(), full);
    }

    // A change while the full render is under way: that render is never
    // shown; the one that is shown is the export's render of the new state.
    void changeDuringFullRenderDiscardsIt() {
        QVERIFY(Open(Gradient("g.png", 3000, 2000)));
        std::atomic<bool> started{false};
        Renderer().BeforeFullRender = [&] {
            started = true;
            QThread::msleep(400);
        };
        form->Viewer()->ActionZoom100Execute();
        QVERIFY(QTest::qWaitFor([&] { return started.load(); }, 10000));
        const std::vector<int32_t> stale = View().Bitmap().EffectsChain().RenderedState();
        Box("edtExposure")->setText("40");
        Renderer().BeforeFullRender = nullptr;
        QVERIFY(WaitFullFrame(0));
        QTest::qWait(100);
        QCOMPARE(Renderer().FullFramesShown(), 1);
        QVERIFY(View().Bitmap().EffectsChain().RenderedState() != stale);
        QVERIFY(View().FullFrame()->SamePixels(*ExportRender()));
        // A frame for an older state is refused outright.
        auto old = std::make_shared<TIEBitmap>();
        old->Assign(*View().FullFrame());
        QVERIFY(!View().TakeFullFrame(old, stale));
    }

    // The size line gives the photo's size after its crop, in photo pixels.
    void statusSizeAfterCrop() {
        QVERIFY(Open(Gradient("g.png", 4000, 3000)));
        QCOMPARE(form->StatusBar()->lblImageInfo->text(), QString("  Size: 4000x3000"));
        Box("edtCropLeft")->setText("100");
        Box("edtCropBottom")->setText("250");
        QVERIFY(QTest::qWaitFor(
            [&] { return form->StatusBar()->lblImageInfo->text() == QString("  Size: 3900x2750"); }, 10000));
    }

    // The crop tool maps its rectangle through the preview's scale whether
    // the full render is on screen or not.
    void cropMarginsUnchangedByFullRender() {
        QVERIFY(Open(Gradient("g.png", 4000, 3000)));
        const QRect selection(100, 60, 800, 600);  // in the preview's pixels (1600 x 1200)
        auto cropWith = [&](bool full) {
            // The tool starts on the whole frame (the margins go to 0).
            form->Viewer()->btCrop->click();
            if (full) {
                const int shown = Renderer().FullFramesShown();
                form->Viewer()->ActionZoom100Execute();
                if (!WaitFullFrame(shown)) return QStringList{"no full render"};
            } else {
                form->Viewer()->ActionView_10Execute(0);
                QTest::qWait(200);
                if (View().ShowsFullFrame()) return QStringList{"full render when fitted"};
            }
            View().SetSelection(selection);
            QTest::keyClick(form.get(), Qt::Key_Return);
            QStringList m;
            for (const char* b : {"edtCropLeft", "edtCropTop", "edtCropRight", "edtCropBottom"}) m << Box(b)->text();
            return m;
        };
        const QStringList fitted = cropWith(false);
        QCOMPARE(fitted, (QStringList{"250", "150", "1750", "1350"}));
        QCOMPARE(cropWith(true), fitted);
    }
};

TAVELO_APP_TEST_MAIN(tst_FullResolution)
#include "tst_FullResolution.moc"
