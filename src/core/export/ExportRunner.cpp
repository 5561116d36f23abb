#include "core/export/ExportRunner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/base/AtomicFile.h"
#include "core/base/ParallelFor.h"
#include "core/base/Text.h"

namespace tavelo {

namespace fs = std::filesystem;

namespace {

enum class Phase { Pending, Building, Built, Failed, Dropped };
enum class Verdict { Open, Write, Skip };

struct Slot {
    std::string outputName;  // before conflicts: what the worker pre-checks
    std::string temp;
    std::string error;
    Phase phase = Phase::Pending;
    Verdict verdict = Verdict::Open;
    bool inOrder = false;  // may be an earlier photo's output: built only at its turn
};

// A source in the output folder with the output extension may be replaced by
// an earlier photo of the same run; reading it early would give other bytes
// than a one-at-a-time run.
bool MayBeAnOutput(const std::string& source, const std::string& outputFolder, const std::string& extension) {
    if (extension.empty() || !EndsWithNoCase(source, extension)) return false;
    std::error_code ec;
    const fs::path parent = fs::absolute(fs::path(source), ec).parent_path();
    if (ec) return true;
    const bool same = fs::equivalent(parent, fs::path(outputFolder.empty() ? "." : outputFolder), ec);
    return same || ec;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

void RemoveQuietly(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove(path, ec);
}

// A builder's message speaks of the file the user asked for, never of the
// temporary it was building.
std::string NameTheOutput(std::string message, const std::string& temp, const std::string& output) {
    return ReplaceAll(std::move(message), temp, output);
}

}  // namespace

TExportRunner::TExportRunner(TExportJob job, TExportBuildFn build) : fJob(std::move(job)), fBuild(std::move(build)) {}

TExportSummary TExportRunner::Run(const TExportCallbacks& cb) {
    const int n = int(fJob.sources.size());
    TExportSummary summary;
    summary.total = n;
    if (cb.progress) cb.progress(0, n);
    if (n == 0) return summary;

    const int workers = std::max(1, std::min(fJob.workers > 0 ? fJob.workers : ParallelThreads(), n));
    // Finished outputs wait on disk, so a little look-ahead costs no memory.
    const int lookAhead = 2 * workers;
    // Leftovers of an export that was killed in this folder go first.
    RemoveStaleTemporaries(fJob.outputFolder);

    std::vector<Slot> slots(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Slot& s = slots[size_t(i)];
        s.outputName = ExportOutputFileName(fJob.outputFolder, fJob.sources[size_t(i)], fJob.extension);
        s.temp = TemporaryNameFor(s.outputName.empty()
                                      ? (fs::path(fJob.outputFolder) / ("photo" + fJob.extension)).string()
                                      : s.outputName);
        s.inOrder = i > 0 && MayBeAnOutput(fJob.sources[size_t(i)], fJob.outputFolder, fJob.extension);
    }

    std::mutex lock;
    std::condition_variable changed;
    int next = 0;        // next photo a worker may take
    int finished = 0;    // photos handled by the calling thread
    int building = 0;    // builds in progress
    bool stop = false;
    TOverwriteMemory memory = TOverwriteMemory::ForRule(fJob.conflict);

    auto build = [&](int i) {
        Slot& s = slots[size_t(i)];
        try {
            fBuild(fJob.sources[size_t(i)], s.temp);
            return std::string();
        } catch (const std::exception& e) {
            return std::string(e.what()[0] ? e.what() : "Unknown error");
        } catch (...) {
            return std::string("Unknown error");
        }
    };

    auto workerLoop = [&] {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            changed.wait(g, [&] { return stop || next >= n || next < finished + lookAhead; });
            if (stop || next >= n) return;
            const int i = next++;
            Slot& s = slots[size_t(i)];
            // A dropped photo is built by the calling thread at its turn, if written.
            if (s.verdict == Verdict::Skip || (s.inOrder && finished < i) ||
                ExportSurelySkipped(s.outputName, fJob.conflict, memory, FileExists)) {
                s.phase = Phase::Dropped;
                changed.notify_all();
                continue;
            }
            s.phase = Phase::Building;
            ++building;
            g.unlock();
            std::string error = build(i);
            if (!error.empty()) RemoveQuietly(s.temp);
            g.lock();
            --building;
            s.error = std::move(error);
            s.phase = s.error.empty() ? Phase::Built : Phase::Failed;
            changed.notify_all();
        }
    };

    // Each worker runs inside one parallel chunk, so the kernels of a photo
    // stay on that worker's thread instead of fighting over the cores; a
    // single worker leaves the kernels free to use every core.
    std::thread driver([&] { ParallelFor(0, workers, [&](int64_t lo, int64_t hi) {
        for (int64_t k = lo; k < hi; ++k) workerLoop();
    }, 1); });

    auto isCancelled = [&] { return fCancel.load() || (cb.cancelled && cb.cancelled()); };

    std::exception_ptr failure;
    try {
        for (int i = 0; i < n; ++i) {
            if (isCancelled()) { summary.cancelled = true; break; }
            Slot& s = slots[size_t(i)];
            TExportPhotoResult r;
            r.index = i;
            r.source = fJob.sources[size_t(i)];

            TExportNameDecision d;
            {
                // The question is asked without the lock; workers only read the memory under it.
                TOverwriteMemory m;
                { std::lock_guard<std::mutex> g(lock); m = memory; }
                d = DecideExportName(s.outputName, fJob.extension, fJob.conflict, m, cb.question, FileExists);
                std::lock_guard<std::mutex> g(lock);
                memory = m;
                s.verdict = d.write ? Verdict::Write : Verdict::Skip;
            }
            if (d.cancel) { summary.cancelled = true; break; }
            r.output = d.fileName;

            if (d.write) {
                std::unique_lock<std::mutex> g(lock);
                bool stopped = false;
                while (s.phase == Phase::Pending || s.phase == Phase::Building) {
                    changed.wait_for(g, std::chrono::milliseconds(50));
                    if (s.phase == Phase::Pending || s.phase == Phase::Building) {
                        g.unlock();
                        if (cb.idle) cb.idle();
                        stopped = isCancelled();
                        g.lock();
                        if (stopped) break;
                    }
                }
                if (stopped) { summary.cancelled = true; break; }
                Phase phase = s.phase;
                std::string error = s.error;
                g.unlock();
                if (phase == Phase::Dropped) {  // left for its turn, or the folder changed meanwhile
                    error = build(i);
                    if (!error.empty()) RemoveQuietly(s.temp);
                    phase = error.empty() ? Phase::Built : Phase::Failed;
                }
                if (phase == Phase::Built && isCancelled()) { summary.cancelled = true; break; }
                if (phase == Phase::Built) {
                    std::error_code ec;
                    fs::rename(s.temp, d.fileName, ec);
                    if (ec) {
                        error = "Cannot write file \"" + d.fileName + "\": " + ec.message();
                        phase = Phase::Failed;
                    }
                }
                {
                    std::lock_guard<std::mutex> gg(lock);
                    s.phase = phase;  // a renamed temporary needs no clean-up
                    if (phase == Phase::Built) s.temp.clear();
                }
                if (phase != Phase::Built) error = NameTheOutput(error, s.temp, d.fileName);
                if (phase == Phase::Built) {
                    r.outcome = eoWritten;
                    ++summary.written;
                } else {
                    r.outcome = eoFailed;
                    r.error = error;
                    ++summary.failed;
                }
            } else {
                r.outcome = eoSkipped;
                ++summary.skipped;
                std::lock_guard<std::mutex> g(lock);
                if (s.phase == Phase::Built) {
                    RemoveQuietly(s.temp);
                    s.temp.clear();
                }
            }

            {
                std::lock_guard<std::mutex> g(lock);
                finished = i + 1;
                changed.notify_all();
            }
            ++summary.done;
            summary.photos.push_back(r);
            if (cb.photoDone) cb.photoDone(r);
            if (cb.progress) cb.progress(summary.done, n);
            if (r.outcome == eoFailed && fJob.stopOnError) break;
        }
    } catch (...) {
        failure = std::current_exception();
    }

    {
        // Builds already under way cannot be interrupted; the caller stays
        // responsive while they end.
        std::unique_lock<std::mutex> g(lock);
        stop = true;
        changed.notify_all();
        while (building > 0) {
            changed.wait_for(g, std::chrono::milliseconds(50));
            if (building > 0 && cb.idle && !failure) {
                g.unlock();
                try {
                    cb.idle();
                } catch (...) {
                    failure = std::current_exception();
                }
                g.lock();
            }
        }
    }
    driver.join();
    // Whatever was built but not written goes away.
    for (auto& s : slots) RemoveQuietly(s.temp);
    if (failure) std::rethrow_exception(failure);
    return summary;
}

}  // namespace tavelo
