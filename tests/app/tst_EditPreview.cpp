// The live preview, before/after and pasting adjustments, in the real window.
#include <QSplitter>
#include <QScrollArea>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <QToolButton>
#include <chrono>
#include <mutex>
#include <vector>

#include "AppTest.h"
#include "WindowTest.h"
#include "PhotoFixtures.h"
#include "../common/ChainTracking.h"
#include "app/browse/PhotoLoader.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/CropTool.h"
#include "app/edit/CurrentPhoto.h"
#include "app/edit/Panels.h"
#include "app/edit/PasteAdjustments.h"
#include "app/edit/PreviewRenderer.h"
#include "app/browse/BrowserPane.h"
#include "app/edit/ViewerPane.h"
#include "app/shell/Actions.h"
#include "app/shell/StatusBar.h"
#include "app/shell/TitleBar.h"
#include "app/shell/MainForm.h"
#include "app/widgets/ColorCurveEditor.h"
#include "app/widgets/ImageView.h"
#include "core/effects/EffectsList.h"

using namespace tavelo;
using namespace tavelo::test;

class tst_EditPreview : public QObject, public WindowTest {
    Q_OBJECT

    TPreviewRenderer& Renderer() { return *form->Photo()->Renderer(); }
    bool Open(const QString& path) { return WindowTest::Open(path, 30000); }
    // A gradient photo, or a flat grey one.
    QString Photo(const char* name, int w, int h, bool flat = false) {
        const QString path = dir + "/" + name;
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, flat ? qRgb(100, 100, 100) : qRgb(x * 255 / w, y * 255 / h, (x + y) % 200));
        WriteBytes(path, MakeJpeg(img));
        return path;
    }
    // Waits for the debounced request and the background frame.
    void Settle() {
        QTest::qWait(30);
        QVERIFY(QTest::qWaitFor([&] { return !Renderer().TimerUpdate->isActive(); }, 5000));
        Renderer().Flush();
    }
    // The chain rendered on this thread from scratch, as the window rendered it before.
    std::unique_ptr<TIEBitmap> WindowRender() {
        auto hook = View().ChainRenderRequest;
        View().ChainRenderRequest = nullptr;
        TIEImageEffectsListTestPeer::Changed(View().Bitmap().EffectsChain()) = true;
        View().RenderChainNow();
        View().ChainRenderRequest = hook;
        auto copy = std::make_unique<TIEBitmap>();
        copy->Assign(View().Bitmap());
        return copy;
    }
    QRgb CentrePixel() {
        View().viewport()->repaint();
        const QImage shot = View().viewport()->grab().toImage();
        return shot.pixel(shot.width() / 2, shot.height() / 2);
    }

private slots:
    void init() {
        StartWindow();
        TCropTool::CropHintShown = true;
    }
    void cleanup() {
        StopWindow();
    }

    // The frame rendered in the background is byte for byte the window's own
    // render, on a photo large enough to be edited on its reduced copy
    // (crop margins scaled, auto-enhance applied to the copy first).
    void backgroundFrameEqualsWindowRender_data() {
        QTest::addColumn<QStringList>("edits");
        QTest::newRow("exposure") << QStringList{"edtExposure=45"};
        QTest::newRow("crop and saturation") << QStringList{"edtCropLeft=301", "edtCropBottom=77", "edtSat=-40"};
        QTest::newRow("auto-enhance, curve, turn") << QStringList{"auto", "curve", "turn", "edtContrast=20"};
    }
    void backgroundFrameEqualsWindowRender() {
        QFETCH(QStringList, edits);
        QVERIFY(Open(Photo("big.jpg", 2100, 1500)));
        QVERIFY(View().Bitmap().Width() < 2100);  // shown from the reduced copy
        TIEBitmap unedited;
        unedited.Assign(View().Bitmap());
        const int shown = Renderer().FramesShown();
        for (const QString& e : edits) {
            if (e == "auto") form->Viewer()->btAutoEnhance1->click();
            else if (e == "curve") form->Adjustments()->Curve->IEColorCurve1->AddPoint(100, 160);
            else if (e == "turn") form->Viewer()->btTurnRight->click();
            else Box(e.section('=', 0, 0).toLatin1())->setText(e.section('=', 1));
        }
        Settle();
        QVERIFY(Renderer().FramesShown() > shown);
        TIEBitmap frame;
        frame.Assign(View().Bitmap());
        QVERIFY(!frame.SamePixels(unedited));
        QVERIFY(frame.SamePixels(*WindowRender()));
    }

    // Changes faster than frames: the ones in between are dropped, never
    // shown after a newer one, and the newest state is what stays on screen.
    void newestStateWins() {
        QVERIFY(Open(Photo("big.jpg", 2100, 1500)));
        form->Viewer()->btAutoEnhance2->click();  // a slow chain
        Settle();
        const int before = Renderer().FramesRendered() + Renderer().FramesDropped();
        for (int v = 1; v <= 15; ++v) {
            Box("edtExposure")->setText(QString::number(v * 5));
            Renderer().Request();
        }
        Renderer().Flush();
        QCOMPARE(Renderer().FramesRendered() + Renderer().FramesDropped() - before, 15);
        TIEBitmap frame;
        frame.Assign(View().Bitmap());
        QVERIFY(frame.SamePixels(*WindowRender()));
    }

    // Edits while a frame renders give one more render, of the newest state,
    // as soon as the frame is shown. An edit after that waits until four
    // thirds of the render, as the worker measured it, have passed since it
    // started.
    void previewRequestsWaitForTheWorker() {
        QVERIFY(Open(Photo("small.jpg", 400, 300)));
        TPreviewRenderer& r = Renderer();
        std::mutex lock;
        std::vector<std::chrono::steady_clock::time_point> starts;
        r.BeforeRender = [&] {
            {
                std::lock_guard<std::mutex> g(lock);
                starts.push_back(std::chrono::steady_clock::now());
            }
            QThread::msleep(150);
        };
        auto idle = [&] { return QTest::qWaitFor([&] { return !r.PreviewUpdateInProgress(); }, 5000); };
        const int rendered = r.FramesRendered(), shown = r.FramesShown();
        Box("edtExposure")->setText("10");
        QTRY_VERIFY(r.PreviewUpdateInProgress());
        // The frame cannot land before events are processed: the whole burst
        // comes during the first render.
        for (int v = 11; v <= 20; ++v) Box("edtExposure")->setText(QString::number(v));
        QVERIFY(QTest::qWaitFor([&] { return r.FramesRendered() - rendered == 2; }, 5000));
        QVERIFY(idle());
        QTest::qWait(100);
        QCOMPARE(r.FramesRendered() - rendered, 2);
        QCOMPARE(r.FramesShown() - shown, 2);
        QVERIFY(!r.FPreviewUpdatePending && !r.TimerUpdate->isActive());
        QCOMPARE(form->Photo()->Chain()->Items(slotLight).BrightnessContrastExposure_Exposure, 20);
        QVERIFY2(r.FPreviewUpdateInterval >= 200 && r.FPreviewUpdateInterval <= 250,
                 qPrintable(QString::number(r.FPreviewUpdateInterval)));

        // Right after a frame is shown an edit waits for the rest of the
        // wait (a timer may fire a little early), an immediate one does not.
        Box("edtExposure")->setText("30");
        QTRY_VERIFY(r.PreviewUpdateInProgress());
        QVERIFY(idle());
        Box("edtExposure")->setText("31");
        QVERIFY(idle() && QTest::qWaitFor([&] { return r.FramesRendered() - rendered == 4; }, 5000));
        QVERIFY(idle());
        QTest::qWait(50);
        {
            std::lock_guard<std::mutex> g(lock);
            QCOMPARE(int(starts.size()), 4);
            const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(starts[3] - starts[2]).count();
            QVERIFY2(gap >= 190, qPrintable(QString::number(gap)));
        }
        form->Photo()->SchedulePreviewUpdate(true);
        QCOMPARE(r.TimerUpdate->interval(), 1);
        r.Flush();
        r.BeforeRender = nullptr;
        TIEBitmap frame;
        frame.Assign(View().Bitmap());
        QVERIFY(frame.SamePixels(*WindowRender()));
    }

    // Before/after: the backslash key while held, and the tool bar toggle;
    // a backslash typed into a box stays text. The photo opened in a shown
    // window is fitted to the view.
    void beforeAfter() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(Open(Photo("grey.jpg", 2100, 1500, true)));
        // Fitted to the view, though the chain shows its reduced copy.
        const QRectF fitted = View().ImageRect();
        const QSize port = View().viewport()->size();
        QVERIFY(qAbs(fitted.width() - port.width()) <= 1 || qAbs(fitted.height() - port.height()) <= 1);
        Box("edtExposure")->setText("80");
        Settle();
        const int after = qRed(CentrePixel()), original = 100;
        QVERIFY2(after > original + 30, qPrintable(QString::number(after)));
        View().setFocus();
        QTest::keyPress(&View(), Qt::Key_Backslash);
        QVERIFY(qAbs(qRed(CentrePixel()) - original) <= 3);
        QTest::keyRelease(&View(), Qt::Key_Backslash);
        QTRY_COMPARE(qRed(CentrePixel()), after);  // once no repeat follows the release
        form->Viewer()->btBeforeAfter->click();
        QVERIFY(qAbs(qRed(CentrePixel()) - original) <= 3);
        form->Viewer()->btBeforeAfter->click();
        QCOMPARE(qRed(CentrePixel()), after);
        QLineEdit* box = Box("edtContrast");
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Backslash);
        QVERIFY(!View().ShowBefore());
    }

    // Pasting onto four marked photos, one with a damaged stored chain: that
    // one is reported and its file left alone, the others written, the current
    // photo shows the pasted adjustments; a chosen-slot paste keeps the rest.
    void pasteOntoMarkedPhotos() {
        const QString a = Photo("a.jpg", 64, 48), b = Photo("b.jpg", 60, 40), c = Photo("c.jpg", 50, 50),
                      d = Photo("d.jpg", 40, 30);
        QVERIFY(Open(d));
        Box("edtContrast")->setText("10");
        QVERIFY(Open(a));  // d's chain is stored
        const QByteArray damaged("NDEG broken chain");
        WriteBytes(StoredChainPath(d), damaged);
        Box("edtExposure")->setText("40");
        Box("edtSatSepia")->setText("70");
        form->findChild<QCheckBox*>("chEnableSepia")->setChecked(true);
        QVERIFY(form->Clipboard()->Copy());
        QVERIFY(Open(b));
        Box("edtContrast")->setText("30");
        form->Clipboard()->MarkedPhotos = [&] { return QStringList{a, b, c, d}; };
        QCOMPARE(form->Clipboard()->Paste(false), 3);
        QVERIFY(std::any_of(watcher->seen.begin(), watcher->seen.end(), [](const SeenDialog& s) {
            return s.text == "Paste the adjustments onto 4 marked photos?";
        }));
        QCOMPARE(form->Clipboard()->Failures.size(), 1);
        QVERIFY(form->Clipboard()->Failures[0].startsWith("d.jpg: "));
        QVERIFY(watcher->seen.back().text.contains("d.jpg"));
        QCOMPARE(ReadBytes(StoredChainPath(d)), damaged);
        for (const QString& p : {a, c}) {
            TIEImageEffectsList stored;
            stored.LoadFromFile(StoredChainPath(p).toStdString());
            QCOMPARE(stored.Count(), 12);
            QCOMPARE(stored.Items(slotLight).BrightnessContrastExposure_Exposure, 40);
            QVERIFY(stored.Items(slotSepia).Enabled);
        }
        // b is the current photo: reloaded, its contrast replaced with the copy's.
        QCOMPARE(Box("edtExposure")->text(), QString("40"));
        QCOMPARE(Box("edtContrast")->text(), QString("0"));
        QVERIFY(form->findChild<QCheckBox*>("chEnableSepia")->isChecked());

        // Only the light slot: c keeps its sepia.
        Box("edtContrast")->setText("30");
        QVERIFY(form->Clipboard()->Copy());
        form->Clipboard()->MarkedPhotos = [&] { return QStringList{c}; };
        form->Clipboard()->ChooseSlots = [](TAdjustmentClipboard::TSlotChoice& choice) {
            choice.fill(false);
            choice[slotLight] = true;
            return true;
        };
        QCOMPARE(form->Clipboard()->Paste(true), 1);
        TIEImageEffectsList stored;
        stored.LoadFromFile(StoredChainPath(c).toStdString());
        QCOMPARE(stored.Items(slotLight).BrightnessContrastExposure_Contrast, 30);
        QVERIFY(stored.Items(slotSepia).Enabled);
        QCOMPARE(stored.Items(slotSepia).HSL_SCol, 70);
    }
};

TAVELO_APP_TEST_MAIN(tst_EditPreview)
#include "tst_EditPreview.moc"
