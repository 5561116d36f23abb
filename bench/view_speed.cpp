// Speed of the viewer as a person meets it, in the real window (offscreen):
//  - selecting a 24 MP JPEG until it is shown with its stored chain rendered
//    (the first picture, from the reduced first decode), and until its full
//    decode is in place, against djpeg decoding the same file in the same run;
//  - stepping to the next photo as fast as the window allows, with the
//    neighbours prefetched as the browser does.
// Photos: the camera photos of lomiri-wallpapers-16.04 scaled to 6000 x 4000
// (made once under $TMPDIR/tavelo-view-bench). Prints medians. They keep the
// progressive coding of their sources; with --baseline they are written
// sequential, as cameras write them (under $TMPDIR/tavelo-view-bench-baseline).
//   view_speed [--photos N] [--rounds R] [--baseline]
#include <QSplitter>
#include <QScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <ctime>
#include <sys/resource.h>
#include <cstdio>
#include <vector>

#include <fstream>
#include <sstream>

#include "../tests/common/DngFixture.h"
#include "BenchUtil.h"
#include "app/browse/PhotoLoader.h"
#include "app/edit/CurrentPhoto.h"
#include "app/edit/EditHost.h"
#include "app/platform/KnownFolders.h"
#include "app/browse/BrowserPane.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/ViewerPane.h"
#include "app/shell/Actions.h"
#include "app/shell/StatusBar.h"
#include "app/shell/TitleBar.h"
#include "app/shell/MainForm.h"
#include "app/shell/Program.h"
#include "app/widgets/ImageView.h"
#include "core/effects/EffectsList.h"
#include "core/io/ImageIO.h"
#include "core/processing/Resample.h"
#include "core/store/AdjustmentStore.h"

using namespace tavelo;
using bench::ClockMs;
using bench::Median;
using bench::UsageCpuMs;

namespace {

QStringList MakePhotos(int count, bool baseline) {
    const QString dir = QDir::tempPath() + (baseline ? "/tavelo-view-bench-baseline" : "/tavelo-view-bench");
    QDir().mkpath(dir);
    QStringList sources = QDir("/usr/share/backgrounds").entryList({"*.jpg"}, QDir::Files, QDir::Name);
    QStringList out;
    for (int i = 0; i < count && !sources.isEmpty(); ++i) {
        const QString src = "/usr/share/backgrounds/" + sources[i % sources.size()];
        const QString dst = QString("%1/photo%2.jpg").arg(dir).arg(i, 2, 10, QChar('0'));
        if (!QFileInfo::exists(dst)) {
            TIEImageIO io;
            TIEBitmap b;
            io.LoadFromFile(src.toStdString(), b);
            Resample(b, 6000, 4000, rfFastLinear, false);
            io.Params.JPEG_Quality = 90 - i % 5;  // distinct files even from one source
            if (baseline) io.Params.JPEG_Progressive = false;
            io.SaveToFile(dst.toStdString(), b);
        }
        out << dst;
    }
    return out;
}

// A stored chain for the photo: the twelve slots with the light slot on.
void StoreChain(const QString& photo) {
    TIEImageEffectsList chain;
    AddNeutralSlots(chain);
    chain.Items(slotLight).Enabled = true;
    chain.Items(slotLight).BrightnessContrastExposure_Contrast = 20;
    QDir().mkpath(AdjustmentFolder);
    chain.SaveToFile(
        TAdjustmentStore(AdjustmentFolder.toStdString()).ChainPath(TAdjustmentStore::KeyOf(photo.toStdString())));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString home = QDir::tempPath() + "/tavelo-view-bench-home";
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    TApplication app(argc, argv);
    ApplyVisualStyle(app);
    int photos = 8, rounds = 3;
    const QStringList args = app.arguments();
    if (int i = args.indexOf("--photos"); i > 0 && i + 1 < args.size()) photos = args[i + 1].toInt();
    if (int i = args.indexOf("--rounds"); i > 0 && i + 1 < args.size()) rounds = args[i + 1].toInt();

    const QStringList files = MakePhotos(photos, args.contains("--baseline"));
    if (files.size() < 2) {
        std::fprintf(stderr, "No photos in /usr/share/backgrounds: install lomiri-wallpapers-16.04\n");
        return 2;
    }
    TMainForm form;
    form.resize(1400, 900);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    for (const QString& f : files) StoreChain(f);
    TImageEnView& view = *form.Viewer()->NewImageView;
    TCurrentPhoto& photo = *form.Photo();

    // Shown = loaded, chain rendered and the screen painted for it (a large
    // JPEG's full decode may still be on its way).
    auto openAndWait = [&](const QString& f) {
        form.OpenPhoto(f);
        if (!QTest::qWaitFor([&] { return view.TheFileName == f && photo.ImageIsLoadedAndUpdated; }, 60000))
            std::fprintf(stderr, "timed out opening %s\n", qPrintable(f));
        view.viewport()->repaint();
    };
    auto waitForFull = [&] {
        if (!QTest::qWaitFor([&] { return form.Photo()->Loader()->Pending().isEmpty() && photo.HasFullDecode(); }, 60000))
            std::fprintf(stderr, "timed out waiting for a full decode\n");
    };

    // Wall time, CPU time of the whole process (all threads) and of the window
    // thread alone; djpeg's wall and CPU time on the same files in the same run.
    std::vector<double> select, selectCpu, uiCpu, full, djpeg, djpegCpu;
    QElapsedTimer t;
    for (int r = 0; r < rounds; ++r) {
        for (const QString& f : files) {
            const double p0 = ClockMs(CLOCK_PROCESS_CPUTIME_ID), u0 = ClockMs(CLOCK_THREAD_CPUTIME_ID);
            t.start();
            openAndWait(f);
            select.push_back(t.nsecsElapsed() / 1e6);
            selectCpu.push_back(ClockMs(CLOCK_PROCESS_CPUTIME_ID) - p0);
            uiCpu.push_back(ClockMs(CLOCK_THREAD_CPUTIME_ID) - u0);
            waitForFull();
            full.push_back(t.nsecsElapsed() / 1e6);
            if (!photo.HasEnabledEffect()) std::fprintf(stderr, "no stored chain on %s\n", qPrintable(f));
            const double c0 = UsageCpuMs(RUSAGE_CHILDREN);
            t.start();
            QProcess::execute("djpeg", {"-outfile", "/dev/null", f});
            djpeg.push_back(t.nsecsElapsed() / 1e6);
            djpegCpu.push_back(UsageCpuMs(RUSAGE_CHILDREN) - c0);
        }
    }
    std::printf("select 24 MP JPEG to shown with chain: median %.1f ms wall, %.1f ms CPU (window thread %.1f ms) (n=%zu)\n",
                Median(select), Median(selectCpu), Median(uiCpu), select.size());
    std::printf("... until its full decode is in place: median %.1f ms wall\n", Median(full));
    std::printf("djpeg alone, same files:               median %.1f ms wall, %.1f ms CPU\n", Median(djpeg),
                Median(djpegCpu));
    std::printf("ratio to djpeg:                        %.2f wall, %.2f CPU\n",
                Median(select) / std::max(1e-9, Median(djpeg)), Median(selectCpu) / std::max(1e-9, Median(djpegCpu)));

    // A camera RAW file: its embedded 24 MP preview on screen, then the
    // developed image (a small raw so that development does not swamp the run).
    {
        std::vector<double> preview;
        for (int i = 0; i < std::min<int>(files.size(), 4); ++i) {
            std::ifstream in(files[i].toStdString(), std::ios::binary);
            std::stringstream jpeg;
            jpeg << in.rdbuf();
            const QString raw = QString("%1/raw%2.dng").arg(QFileInfo(files[i]).path()).arg(i);
            std::ofstream(raw.toStdString(), std::ios::binary) << fixture::MakeDng(96 + 2 * i, 64, jpeg.str(), 6000, 4000);
            for (int r = 0; r < rounds; ++r) {
                openAndWait(files[(i + 1) % files.size()]);
                waitForFull();
                t.start();
                form.OpenPhoto(raw);
                if (!QTest::qWaitFor([&] { return view.TheFileName == raw && view.HasImage(); }, 60000))
                    std::fprintf(stderr, "timed out waiting for the preview of %s\n", qPrintable(raw));
                view.viewport()->repaint();
                if (view.Bitmap().Width() >= 1000) preview.push_back(t.nsecsElapsed() / 1e6);
                if (!QTest::qWaitFor([&] { return form.Photo()->Loader()->Pending().isEmpty() && photo.ImageIsLoadedAndUpdated; },
                                     60000))
                    std::fprintf(stderr, "timed out developing %s\n", qPrintable(raw));
            }
        }
        std::printf("RAW with 24 MP embedded preview, preview shown: median %.1f ms (n=%zu)\n", Median(preview),
                    preview.size());
    }

    // Stepping to the next photo: the browser prefetches the neighbours of
    // every photo shown. Once with the person pressing "next" five times a
    // second (the time from each press to the photo shown), once pressing as
    // soon as each photo is shown (photos per second sustained).
    for (int cadence : {200, 0}) {
        std::vector<double> steps;
        QElapsedTimer total;
        int shown = 0;
        total.start();
        for (int r = 0; r < rounds; ++r) {
            openAndWait(files[0]);
            form.Photo()->Loader()->Prefetch({files[1]});
            QElapsedTimer press;
            press.start();
            for (int i = 1; i < files.size(); ++i) {
                if (cadence > 0) QTest::qWait(int(std::max<qint64>(0, cadence - press.elapsed())));
                press.start();
                t.start();
                openAndWait(files[i]);
                steps.push_back(t.nsecsElapsed() / 1e6);
                ++shown;
                QStringList neighbours{files[i - 1]};
                if (i + 1 < files.size()) neighbours.prepend(files[i + 1]);
                form.Photo()->Loader()->Prefetch(neighbours);
            }
        }
        if (cadence > 0)
            std::printf("next at 5 photos/s: press to shown median %.1f ms, worst %.1f ms (n=%zu)\n", Median(steps),
                        *std::max_element(steps.begin(), steps.end()), steps.size());
        else
            std::printf("next as fast as shown: median %.1f ms per photo = %.1f photos/s (n=%zu)\n", Median(steps),
                        1000.0 / std::max(1e-9, Median(steps)), steps.size());
    }
    form.close();
    return 0;
}
