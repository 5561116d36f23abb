// How fast a folder of photos shows up in the thumbnail strip. Run on a folder made
// by bench/make_photo_folder.sh:
//   browse_speed FOLDER [runs=3] [workers|threads|both|ratings]
// Each run starts with an empty thumbnail cache of its own (cold) and reports: the
// time until the folder is listed, until the first screenful of thumbnails is
// shown and until every thumbnail is made, the rate over the whole folder, and the
// longest stall of the window's event loop. Then a second opening from the cache
// that the run filled, with a new strip and new workers (as after a restart).
// Modes: worker processes (the program's way) and threads in this process (the
// reference the worker processes are measured against). Medians over the runs.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "BenchUtil.h"
#include "app/widgets/ThumbnailPool.h"
#include "app/widgets/ThumbnailStrip.h"

using namespace tavelo;

namespace {

struct Figures {
    double ratings = 0;  // until every rating is read
    double listed = 0, firstScreen = 0, all = 0, maxStall = 0, maxBusy = 0, cpu = 0;
    int count = 0;
};

// CPU time of this process and of its ended children (the workers), in ms.
double ProcessCpuMs() { return bench::UsageCpuMs(RUSAGE_SELF) + bench::UsageCpuMs(RUSAGE_CHILDREN); }

double ThreadCpuMs() { return bench::ClockMs(CLOCK_THREAD_CPUTIME_ID); }

// Ticks of a 2 ms timer on the window's thread. The longest gap between two ticks (less
// the 2 ms) is the longest stall as seen from outside; on a shared machine it includes
// time the thread waited for a core. The most CPU time the thread used between two ticks
// is the part of a stall that is our own work.
class StallMeter : public QObject {
public:
    StallMeter() {
        fTimer.setTimerType(Qt::PreciseTimer);
        fTimer.setInterval(2);
        connect(&fTimer, &QTimer::timeout, this, [this] {
            const double now = fClock.nsecsElapsed() / 1e6, cpu = ThreadCpuMs();
            fMax = std::max(fMax, now - fLast - 2.0);
            fMaxBusy = std::max(fMaxBusy, cpu - fLastCpu);
            fLast = now;
            fLastCpu = cpu;
        });
        fClock.start();
        fLastCpu = ThreadCpuMs();
        fTimer.start();
    }
    double Max() const { return fMax; }
    double MaxBusy() const { return fMaxBusy; }

private:
    QTimer fTimer;
    QElapsedTimer fClock;
    double fLast = 0, fMax = 0, fLastCpu = 0, fMaxBusy = 0;
};

bool WaitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

Figures Open(const QString& folder, bool readRatings = true, bool waitForAll = true) {
    Figures f;
    const double cpu0 = ProcessCpuMs();
    auto strip = std::make_unique<TImageEnFolderMView>();
    strip->resize(1600, 150);
    strip->SetThumbSize(120);
    strip->ReadsRatings = readRatings;
    strip->show();
    QCoreApplication::processEvents();
    StallMeter stall;
    QElapsedTimer clock;
    clock.start();
    strip->SetFolder(folder);
    WaitFor([&] { return !strip->Listing(); }, 60000);
    f.listed = clock.nsecsElapsed() / 1e6;
    f.count = strip->ImageCount();
    const int visible = std::min(f.count, 1600 / (strip->CellSide() + 8) + 1);
    auto doneUpTo = [&](int n) {
        for (int r = 0; r < n; ++r)
            if (strip->ThumbState(r) == TThumbItem::Waiting) return false;
        return true;
    };
    WaitFor([&] { return doneUpTo(visible); }, 120000);
    f.firstScreen = clock.nsecsElapsed() / 1e6;
    WaitFor([&] { return strip->RatingsRead(); }, 600000);
    f.ratings = clock.nsecsElapsed() / 1e6;
    if (waitForAll) WaitFor([&] { return doneUpTo(f.count); }, 600000);
    f.all = clock.nsecsElapsed() / 1e6;
    f.maxStall = stall.Max();
    f.maxBusy = stall.MaxBusy();
    strip.reset();  // its workers end and count as ended children
    f.cpu = ProcessCpuMs() - cpu0;
    return f;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: browse_speed FOLDER [runs]\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const QString worker = TThumbnailPool::WorkerProgram();
    const QString modes = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("both");

    if (modes == QLatin1String("ratings")) {
        // What reading the ratings (sidecars and embedded XMP) on the listing thread costs the
        // first screen: runs with and without, interleaved, each from an empty cache.
        qputenv("TAVELO_THUMBNAILER", worker.toLocal8Bit());
        std::vector<double> firstWith, firstWithout, ratingsAt, listedWith, listedWithout;
        int count = 0;
        for (int r = 0; r < runs; ++r) {
            // The order alternates, so that whatever the previous run leaves behind (its
            // workers ending) weighs on both sides alike.
            for (const bool second : {false, true}) {
                const bool with = second != (r % 2 == 1);
                QTemporaryDir cache;
                qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
                const Figures f = Open(folder, with, false);
                count = f.count;
                (with ? firstWith : firstWithout).push_back(f.firstScreen);
                (with ? listedWith : listedWithout).push_back(f.listed);
                if (with) ratingsAt.push_back(f.ratings);
            }
        }
        const double a = Median(firstWithout), b = Median(firstWith);
        std::printf("ratings, %d photos, median of %d runs each (interleaved):\n", count, runs);
        std::printf("  listed %.0f ms without ratings, %.0f ms with\n", Median(listedWithout), Median(listedWith));
        std::printf("  first screenful %.0f ms without ratings, %.0f ms with (%+.1f %%); every rating read at %.0f ms\n",
                    a, b, 100.0 * (b - a) / std::max(1.0, a), Median(ratingsAt));
        return 0;
    }

    for (const bool inProcess : {false, true}) {
        if (modes != QLatin1String("both") && (modes == QLatin1String("threads")) != inProcess) continue;
        // Without the worker program the pool makes thumbnails on threads of this process.
        qputenv("TAVELO_THUMBNAILER", inProcess ? QByteArray("/nonexistent/tavelo-thumbnailer") : worker.toLocal8Bit());
        std::vector<double> listed, first, all, rate, stall, busy, again, againStall, againBusy, cpu, againCpu;
        int count = 0;
        for (int r = 0; r < runs; ++r) {
            QTemporaryDir cache;
            qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
            const Figures cold = Open(folder);
            const Figures warm = Open(folder);
            count = cold.count;
            listed.push_back(cold.listed);
            first.push_back(cold.firstScreen);
            all.push_back(cold.all);
            rate.push_back(cold.count / (cold.all / 1000.0));
            stall.push_back(std::max(cold.maxStall, 0.0));
            busy.push_back(cold.maxBusy);
            cpu.push_back(cold.cpu);
            againCpu.push_back(warm.cpu);
            againBusy.push_back(warm.maxBusy);
            again.push_back(warm.all);
            againStall.push_back(std::max(warm.maxStall, 0.0));
        }
        std::printf("%s, %d photos, median of %d runs:\n", inProcess ? "threads in the window's process"
                                                                    : "worker processes", count, runs);
        std::printf("  listed %.0f ms; first screenful %.0f ms; all %.0f ms = %.1f photos/s\n", Median(listed),
                    Median(first), Median(all), Median(rate));
        std::printf("  CPU %.0f ms in all = %.1f ms a photo; on two otherwise idle cores about %.0f photos/s\n",
                    Median(cpu), Median(cpu) / std::max(1, count), 2000.0 * std::max(1, count) / Median(cpu));
        std::printf("  longest stall %.1f ms, of it own work at most %.1f ms of CPU\n", Median(stall), Median(busy));
        std::printf("  second opening (persistent cache, new strip and workers): all %.0f ms; longest stall %.1f ms, "
                    "own work at most %.1f ms\n",
                    Median(again), Median(againStall), Median(againBusy));
        std::printf("  second opening CPU %.0f ms in all (on two idle cores about %.0f ms)\n", Median(againCpu),
                    Median(againCpu) / 2);
        std::fflush(stdout);
    }
    return 0;
}
