// Live preview while dragging a slider, in the real window (offscreen): a 24 MP
// photo (a lomiri-wallpapers-16.04 camera photo scaled to 6000 x 4000, made
// once under $TMPDIR), a slider moved every 16 ms as a mouse drag does, for a
// few seconds. Counts the frames shown (the chain's rendered result swapped
// into the view and painted) and the longest gap of a 1 ms event-loop timer
// (the longest stall). Runs with the background renderer and, as the
// reference in the same run, with the chain rendered on the window thread;
// the background render runs with and without the live histogram and the
// clipping warnings (each frame counted on the worker, warnings painted).
// With --full: the same drag fitted and at 100 % (one photo pixel per device
// pixel) in one run; the time from the end of a drag at 100 % to the full-
// resolution picture painted; and panning at 100 % over the full render, the
// window thread's time per frame (scroll and paint).
//   edit_preview_speed [--seconds S] [--rounds R] [--full]
//   edit_preview_speed --look PHOTO [PANEL...]   opens PHOTO in the window on
//       the display (panels named by caption expanded) and stays open, for
//       looking at it and moving its controls by hand or with xdotool.
#include <QSplitter>
#include <QScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "BenchUtil.h"
#include "app/browse/PhotoLoader.h"
#include "app/edit/CurrentPhoto.h"
#include "app/edit/PreviewRenderer.h"
#include "app/browse/BrowserPane.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/ViewerPane.h"
#include "app/shell/Actions.h"
#include "app/shell/StatusBar.h"
#include "app/shell/TitleBar.h"
#include "app/shell/MainForm.h"
#include "app/shell/Program.h"
#include "app/widgets/CategoryPanel.h"
#include "app/widgets/ImageView.h"
#include "core/effects/EffectsList.h"
#include "core/io/ImageIO.h"
#include "core/processing/Resample.h"

using namespace tavelo;
using bench::ClockMs;
using bench::Median;

namespace {

QString MakePhoto() {
    const QString dir = QDir::tempPath() + "/tavelo-edit-bench";
    QDir().mkpath(dir);
    const QString dst = dir + "/photo24mp.jpg";
    if (!QFileInfo::exists(dst)) {
        TIEImageIO io;
        TIEBitmap b;
        io.LoadFromFile("/usr/share/backgrounds/seeding_by_Clements_Engelhardt.jpg", b);
        Resample(b, 6000, 4000, rfFastLinear, false);
        io.Params.JPEG_Quality = 90;
        io.SaveToFile(dst.toStdString(), b);
    }
    return dst;
}

struct TRun {
    double fps = 0, maxStallMs = 0, uiCpuPerMove = 0, workerCpuPerFrame = 0;
    int frames = 0, moves = 0;
};

}  // namespace

int main(int argc, char** argv) {
    bool look = false, full = false;
    for (int i = 1; i < argc; ++i) look = look || QByteArray(argv[i]) == "--look";
    for (int i = 1; i < argc; ++i) full = full || QByteArray(argv[i]) == "--full";
    if (!look) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir screens;
    if (full) {
        // A large screen, so the viewer is about 1600 x 1000 pixels.
        const QString config = screens.path() + "/screens.json";
        QFile f(config);
        if (f.open(QIODevice::WriteOnly)) f.write(R"({"screens": [{"x":0,"y":0,"width":2600,"height":1700}]})");
        f.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    }
    const QString home = QDir::tempPath() + "/tavelo-edit-bench-home";
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    TApplication app(argc, argv);
    ApplyVisualStyle(app);
    double seconds = 4;
    int rounds = 3;
    const QStringList args = app.arguments();
    if (int i = args.indexOf("--seconds"); i > 0 && i + 1 < args.size()) seconds = args[i + 1].toDouble();
    if (int i = args.indexOf("--rounds"); i > 0 && i + 1 < args.size()) rounds = args[i + 1].toInt();

    if (look) {
        const int at = int(args.indexOf("--look"));
        if (at + 1 >= args.size()) return 4;
        auto* shown = new TMainForm;
        shown->showMaximized();
        shown->OpenPhoto(args[at + 1]);
        for (TCategoryPanel* panel : shown->findChildren<TCategoryPanel*>())
            for (int i = at + 2; i < args.size(); ++i)
                if (panel->objectName().contains(args[i], Qt::CaseInsensitive)) panel->SetCollapsed(false);
        return app.exec();
    }
    const QString file = MakePhoto();
    TMainForm form;
    if (full) form.resize(2400, 1500);
    else form.resize(1400, 900);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    TImageEnView& view = *form.Viewer()->NewImageView;
    TCurrentPhoto& photo = *form.Photo();
    form.OpenPhoto(file);
    if (!QTest::qWaitFor([&] { return form.Photo()->Loader()->Pending().isEmpty() && view.TheFileName == file &&
                                      photo.ImageIsLoadedAndUpdated; }, 120000))
        return 2;
    std::printf("photo %s: original %dx%d, shown %dx%d\n", qPrintable(file),
                view.Bitmap().EffectsChain().OriginalBitmap().Width(),
                view.Bitmap().EffectsChain().OriginalBitmap().Height(), view.Bitmap().Width(),
                view.Bitmap().Height());

    const auto async = view.ChainRenderRequest;
    auto drag = [&](const char* sliderName, bool background, bool inspect) {
        QSlider* slider = form.findChild<QSlider*>(QString::fromLatin1(sliderName));
        if (!slider) {
            std::fprintf(stderr, "no slider %s\n", sliderName);
            std::exit(3);
        }
        view.ChainRenderRequest = background ? async : nullptr;
        photo.Renderer()->FrameHistograms = inspect;
        view.SetClippingWarnings(inspect);
        // A frame is a paint that built the display image anew.
        const int builds0 = view.DisplayBuilds();
        TPreviewRenderer& renderer = *photo.Renderer();
        const int rendered0 = renderer.FramesRendered();
        const double worker0 = renderer.RenderCpuMs();
        const double ui0 = ClockMs(CLOCK_THREAD_CPUTIME_ID);
        // The longest gap between two turns of the event loop.
        QElapsedTimer gap;
        double maxGap = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            maxGap = std::max(maxGap, gap.nsecsElapsed() / 1e6);
            gap.start();
        });
        int moves = 0, value = 0, dir = 1;
        QTimer mouse;
        mouse.setInterval(16);
        QObject::connect(&mouse, &QTimer::timeout, [&] {
            value += 3 * dir;
            if (value > 90 || value < -90) dir = -dir;
            slider->setSliderDown(true);
            slider->setValue(value);
            ++moves;
        });
        gap.start();
        tick.start();
        mouse.start();
        QElapsedTimer total;
        total.start();
        while (total.elapsed() < seconds * 1000) QApplication::processEvents(QEventLoop::AllEvents, 5);
        mouse.stop();
        tick.stop();
        slider->setSliderDown(false);
        TRun r;
        r.frames = view.DisplayBuilds() - builds0;
        r.moves = moves;
        r.fps = r.frames / (total.nsecsElapsed() / 1e9);
        r.maxStallMs = maxGap;
        r.uiCpuPerMove = (ClockMs(CLOCK_THREAD_CPUTIME_ID) - ui0) / std::max(1, moves);
        r.workerCpuPerFrame =
            (renderer.RenderCpuMs() - worker0) / std::max(1, renderer.FramesRendered() - rendered0);
        // Let the last frame land before the next run.
        if (auto* renderer = photo.Renderer()) renderer->Flush();
        QTest::qWait(200);
        return r;
    };

    if (args.contains("--full")) {
        TPreviewRenderer& renderer = *photo.Renderer();
        // The full render of the state on screen is painted (after an edit
        // the one before no longer counts).
        auto waitFull = [&](int) { return QTest::qWaitFor([&] { return view.ShowsFullFrame(); }, 20000); };
        std::vector<double> fpsFit, fps100, stallFit, stall100;
        for (int r = 0; r < rounds; ++r) {
            form.Viewer()->ActionView_10Execute(0);
            QTest::qWait(300);
            const TRun f = drag("trkExposure", true, false);
            const int shown = renderer.FullFramesShown();
            form.Viewer()->ActionZoom100Execute();
            if (!waitFull(shown)) return 5;
            const TRun h = drag("trkExposure", true, false);
            fpsFit.push_back(f.fps), stallFit.push_back(f.maxStallMs);
            fps100.push_back(h.fps), stall100.push_back(h.maxStallMs);
        }
        std::printf("trkExposure drag fitted:  median %5.1f frames/s, longest stall %6.1f ms\n", Median(fpsFit),
                    Median(stallFit));
        std::printf("trkExposure drag at 100%%: median %5.1f frames/s, longest stall %6.1f ms\n", Median(fps100),
                    Median(stall100));
        // The end of a drag to the sharp picture, at 100 %.
        form.Viewer()->ActionZoom100Execute();
        QSlider* slider = form.findChild<QSlider*>(QStringLiteral("trkExposure"));
        std::vector<double> latency, renderMs;
        for (int r = 0; r < std::max(rounds, 5); ++r) {
            QElapsedTimer t;
            t.start();
            int value = 0;
            QElapsedTimer last;
            while (t.elapsed() < 1000) {
                slider->setSliderDown(true);
                slider->setValue(value = (value + 7) % 80);
                last.start();
                QTest::qWait(16);
            }
            slider->setSliderDown(false);
            const int shown = renderer.FullFramesShown();
            const bool ok = waitFull(shown);
            view.viewport()->repaint();
            if (!ok) return 6;
            latency.push_back(last.nsecsElapsed() / 1e6);
            renderMs.push_back(double(renderer.LastFullRenderMs()));
        }
        std::printf("end of drag to full-resolution picture painted at 100%%: median %6.1f ms (max %6.1f), of "
                    "which the worker's full render %6.1f ms\n",
                    Median(latency), *std::max_element(latency.begin(), latency.end()), Median(renderMs));
        // Panning over the full render.
        view.SetPhotoZoom(100);
        if (!waitFull(renderer.FullFramesShown() - 1)) return 7;
        std::vector<double> frame;
        QScrollBar* h = view.horizontalScrollBar();
        QScrollBar* v = view.verticalScrollBar();
        h->setValue(0);
        v->setValue(0);
        view.viewport()->repaint();
        int tiles0 = view.TilesBuilt();
        for (int i = 0; i < 300; ++i) {
            QElapsedTimer f;
            f.start();
            h->setValue((h->value() + 17) % std::max(1, h->maximum()));
            v->setValue((v->value() + 9) % std::max(1, v->maximum()));
            view.viewport()->repaint();
            frame.push_back(f.nsecsElapsed() / 1e6);
            QApplication::processEvents();
        }
        std::sort(frame.begin(), frame.end());
        std::printf("panning at 100%% over the full render (%dx%d view, %zu frames): window thread per frame median "
                    "%5.2f ms, 95th %5.2f ms, max %5.2f ms; %d tiles built\n",
                    view.viewport()->width(), view.viewport()->height(), frame.size(), Median(frame),
                    frame[frame.size() * 95 / 100], frame.back(), view.TilesBuilt() - tiles0);
        return 0;
    }

    for (const char* name : {"trkExposure", "trkSat"}) {
        std::vector<double> fpsA, stallA, fpsS, stallS, uiA, uiS, workA, fpsB, stallB, uiB, workB;
        for (int r = 0; r < rounds; ++r) {
            const TRun a = drag(name, true, true);
            const TRun b = drag(name, true, false);
            const TRun s = drag(name, false, false);
            fpsA.push_back(a.fps), stallA.push_back(a.maxStallMs), uiA.push_back(a.uiCpuPerMove);
            workA.push_back(a.workerCpuPerFrame);
            fpsB.push_back(b.fps), stallB.push_back(b.maxStallMs), uiB.push_back(b.uiCpuPerMove);
            workB.push_back(b.workerCpuPerFrame);
            fpsS.push_back(s.fps), stallS.push_back(s.maxStallMs), uiS.push_back(s.uiCpuPerMove);
        }
        std::printf("%s background render:   median %5.1f frames/s, longest stall %6.1f ms, window thread %5.2f ms CPU "
                    "per move, worker %5.1f ms CPU per frame (live histogram and clipping warnings on)\n",
                    name, Median(fpsA), Median(stallA), Median(uiA), Median(workA));
        std::printf("%s background render:   median %5.1f frames/s, longest stall %6.1f ms, window thread %5.2f ms CPU "
                    "per move, worker %5.1f ms CPU per frame (both off)\n",
                    name, Median(fpsB), Median(stallB), Median(uiB), Median(workB));
        std::printf("%s window-thread render: median %5.1f frames/s, longest stall %6.1f ms, window thread %5.2f ms CPU "
                    "per move (reference)\n",
                    name, Median(fpsS), Median(stallS), Median(uiS));
    }
    view.ChainRenderRequest = async;
    photo.Renderer()->FrameHistograms = true;
    view.SetClippingWarnings(false);
    std::printf("frames rendered %d, dropped as stale %d\n", photo.Renderer()->FramesRendered(),
                photo.Renderer()->FramesDropped());
    return 0;
}
