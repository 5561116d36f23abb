// The viewer on its own: fitting, zoom towards the pointer, the hand tool,
// the fixed-ratio selection, transparency and the display filter settling.
#include <QScrollBar>

#include "AppTest.h"
#include "app/widgets/ImageView.h"
#include "core/effects/EffectsList.h"

using namespace tavelo;
using namespace tavelo::test;

namespace {

void Load(TImageEnView& v, int w, int h, bool alpha = false) {
    TIEBitmap b;
    b.Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.Pixel(x, y) = TRGB{uint8_t(x), uint8_t(y), 128};
    if (alpha) b.EnsureAlpha(0);
    TIOParams p;
    v.AssignLoaded(b, p);
}

}  // namespace

class tst_ImageView : public QObject {
    Q_OBJECT
    std::unique_ptr<TImageEnView> view;

private slots:
    void init() {
        view = std::make_unique<TImageEnView>();
        view->resize(600, 400);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void cleanup() { view.reset(); }

    void fitShrinksLargeAndKeepsSmall_data() {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<bool>("shrunk");
        QTest::newRow("small") << QSize(120, 80) << false;
        QTest::newRow("wide") << QSize(3000, 500) << true;
        QTest::newRow("tall") << QSize(300, 2000) << true;
    }
    void fitShrinksLargeAndKeepsSmall() {
        QFETCH(QSize, image);
        QFETCH(bool, shrunk);
        Load(*view, image.width(), image.height());
        const QSize vp = view->viewport()->size();
        if (!shrunk) {
            QCOMPARE(view->Zoom(), 100.0);
        } else {
            const QRectF r = view->ImageRect();
            QVERIFY(r.width() <= vp.width() + 0.5 && r.height() <= vp.height() + 0.5);
            QVERIFY(qAbs(r.width() - vp.width()) < 1 || qAbs(r.height() - vp.height()) < 1);
        }
        // Centred when smaller than the view.
        const QRectF r = view->ImageRect();
        if (r.width() < vp.width()) QVERIFY(qAbs(r.left() * 2 + r.width() - vp.width()) <= 1);
    }

    // The wheel zooms in when turned towards the user and keeps the pixel under the pointer in place.
    void wheelZoomsTowardsThePointer() {
        Load(*view, 2000, 1500);
        const double before = view->Zoom();
        const QPointF pos(330, 210);  // inside the image, off centre
        const QPointF anchor = view->ViewToBitmap(pos);
        QWheelEvent in(pos, view->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &in);
        QVERIFY(view->Zoom() > before);
        const QPointF after = view->ViewToBitmap(pos);
        QVERIFY2(QLineF(anchor, after).length() * view->Zoom() / 100.0 < 1.5,
                 qPrintable(QString("%1,%2 -> %3,%4").arg(anchor.x()).arg(anchor.y()).arg(after.x()).arg(after.y())));
        QVERIFY(!view->Settled());  // nearest sampling until zooming settles
        QTRY_VERIFY(view->Settled());
        QWheelEvent out(pos, view->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &out);
        QCOMPARE(view->Zoom(), before);
    }

    void handToolDragScrolls() {
        Load(*view, 2000, 1500);
        view->SetZoom(100);
        const QPoint start(300, 200);
        const int h0 = view->horizontalScrollBar()->value(), v0 = view->verticalScrollBar()->value();
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(view->viewport(), start + QPoint(-40, -30));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, start + QPoint(-40, -30));
        QCOMPARE(view->horizontalScrollBar()->value(), h0 + 40);
        QCOMPARE(view->verticalScrollBar()->value(), v0 + 30);
    }

    void zoomToolClickZoomsIn() {
        Load(*view, 2000, 1500);
        view->SetMouseInteract(TImageEnView::miZoom);
        const double before = view->Zoom();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
        QVERIFY(view->Zoom() > before);
    }

    // The drawn rectangle keeps the ratio in bitmap pixels, at any zoom, and stays inside the image.
    void selectionKeepsItsAspectRatio() {
        Load(*view, 1200, 800);  // shown at 50 %
        view->SetMouseInteract(TImageEnView::miSelect);
        view->SelectionAspectRatio = 1.5;
        const QPointF a = view->BitmapToView(QPointF(100, 100));
        const QPointF b = view->BitmapToView(QPointF(500, 200));  // 400 x 100 drawn
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, a.toPoint());
        QTest::mouseMove(view->viewport(), b.toPoint());
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, b.toPoint());
        const QRect s = view->Selection();
        QVERIFY2(qAbs(s.width() - 150) <= 3 && qAbs(s.height() - 100) <= 3,
                 qPrintable(QString("%1 x %2").arg(s.width()).arg(s.height())));
        // Dragged past the image's corner: clamped, still at the ratio.
        const QPointF c = view->BitmapToView(QPointF(1100, 700));
        const QPointF far = view->BitmapToView(QPointF(1400, 1200));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, c.toPoint());
        QTest::mouseMove(view->viewport(), far.toPoint());
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, far.toPoint());
        const QRect t = view->Selection();
        QVERIFY(QRect(0, 0, 1200, 800).contains(t));
        QVERIFY(qAbs(double(t.width()) / t.height() - 1.5) < 0.1);
    }

    // Transparent pixels show the chessboard; the surround keeps its colour.
    void chessboardBehindTransparency() {
        Load(*view, 100, 100, true);
        const QImage shot = view->viewport()->grab().toImage();
        const QRectF r = view->ImageRect();
        const QColor a = shot.pixelColor(int(r.left()) + 2, int(r.top()) + 2);
        const QColor b = shot.pixelColor(int(r.left()) + 10, int(r.top()) + 2);
        QVERIFY(a != b);
        QVERIFY(a == QColor(255, 255, 255) || a == QColor(204, 204, 204));
        // 8-pixel cells alternating both ways from the image's corner
        QCOMPARE(shot.pixelColor(int(r.left()) + 10, int(r.top()) + 10), a);
        QCOMPARE(shot.pixelColor(int(r.left()) + 2, int(r.top()) + 10), b);
        QCOMPARE(shot.pixelColor(2, 2), view->Background());
    }

    // Before/after shows the unadjusted photo; repaints of an unchanged view
    // reuse its display image instead of building it again.
    void beforeViewShowsOriginalAndIsBuiltOnce() {
        Load(*view, 64, 64);
        TIEImageEffectsList& chain = view->Bitmap().EffectsChain();
        chain.SetEnabled(true);
        chain.Items(chain.Add(peBrightnessContrastExposure)).BrightnessContrastExposure_Exposure = 100;
        view->viewport()->repaint();
        const QPointF c = view->ImageRect().center();
        const QColor adjusted = view->viewport()->grab().toImage().pixelColor(c.toPoint());
        const int shownBuilds = view->DisplayBuilds();
        view->SetShowBefore(true);
        view->viewport()->repaint();
        const int builds = view->DisplayBuilds();
        QCOMPARE(builds, shownBuilds + 1);
        const QColor before = view->viewport()->grab().toImage().pixelColor(c.toPoint());
        view->viewport()->repaint();
        QCOMPARE(view->DisplayBuilds(), builds);
        const TRGB o = chain.OriginalBitmap().Pixel(32, 32);
        QCOMPARE(before, QColor(o.r, o.g, o.b));
        QVERIFY(before != adjusted);
        view->SetShowBefore(false);
        QCOMPARE(view->viewport()->grab().toImage().pixelColor(c.toPoint()), adjusted);
    }

    // Zoomed in beyond the view, the picture comes from tiles: panning builds
    // only the tiles that come into view, and at 100 % every device pixel is
    // its bitmap pixel, across the tiles' seams.
    void panningBuildsOnlyNewTiles() {
        Load(*view, 3000, 2000);
        view->SetZoom(100);
        QTRY_VERIFY(view->Settled());
        view->viewport()->repaint();
        auto exact = [&] {
            const QImage shot = view->viewport()->grab().toImage();
            const QRectF image = view->ImageRect();
            for (int y = 0; y < shot.height(); y += 7)
                for (int x = 0; x < shot.width(); x += 5) {
                    const QPoint b = (QPointF(x, y) - image.topLeft()).toPoint();
                    const TRGB c = view->Bitmap().Pixel(b.x(), b.y());
                    if (shot.pixelColor(x, y) != QColor(c.r, c.g, c.b)) return false;
                }
            return true;
        };
        QVERIFY(exact());
        const int built = view->TilesBuilt();
        QVERIFY(built > 0);
        view->viewport()->repaint();
        QCOMPARE(view->TilesBuilt(), built);  // a repaint builds nothing
        for (int step = 1; step <= 4; ++step) {
            view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + 40);
            view->viewport()->repaint();
        }
        // 160 pixels to the right: at most one new column of tiles.
        const int rows = view->viewport()->height() / TImageEnView::kTileSize + 2;
        QVERIFY2(view->TilesBuilt() - built <= rows, qPrintable(QString::number(view->TilesBuilt() - built)));
        QVERIFY(exact());
    }

    // The chain renders when the view is redrawn: what is shown is the original with the effects.
    void chainRendersOnUpdate() {
        Load(*view, 64, 64);
        TIEImageEffectsList& chain = view->Bitmap().EffectsChain();
        chain.SetEnabled(true);
        const int i = chain.Add(peBrightnessContrastExposure);
        chain.Items(i).BrightnessContrastExposure_Exposure = 100;
        view->Update();
        QVERIFY(!view->Bitmap().SamePixels(chain.OriginalBitmap()));
        chain.Items(i).Enabled = false;
        view->viewport()->repaint();
        QVERIFY(view->Bitmap().SamePixels(chain.OriginalBitmap()));
    }
};

TAVELO_APP_TEST_MAIN(tst_ImageView)
#include "tst_ImageView.moc"
