#include "core/base/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#endif

namespace tavelo {

namespace {

std::atomic<int> gThreads{0};
thread_local bool tInsideParallel = false;

int DefaultThreads() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(std::min(n, 64u));
}

// The bands of one call. Their bounds depend on the range and minChunk only,
// never on the number of threads, so a body whose work depends on its band
// (a colour memo per band) gives the same bytes on any machine.
constexpr int64_t kBands = 8;

// How long a caller waits actively for its helpers' last bands.
constexpr int kSpinMicroseconds = 50;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

struct Job {
    const std::function<void(int64_t, int64_t)>* body = nullptr;
    int64_t begin = 0, step = 0, bands = 0, count = 0;
    std::atomic<int64_t> next{0};
    std::exception_ptr error;
    std::mutex errorLock;
    // Helpers given the job and not finished yet; the last one wakes the caller.
    std::atomic<int> pending{0};
    std::mutex doneLock;
    std::condition_variable done;

    void Band(int64_t i) {
        const int64_t lo = begin + step * i, hi = std::min(begin + count, lo + step);
        try {
            (*body)(lo, hi);
        } catch (...) {
            std::lock_guard<std::mutex> g(errorLock);
            if (!error) error = std::current_exception();
        }
    }
    // Takes bands until none is left.
    void Drain() {
        for (int64_t i = next++; i < bands; i = next++) Band(i);
    }
    void HelperDone() {
        std::lock_guard<std::mutex> d(doneLock);
        if (--pending == 0) done.notify_one();
    }
};

// A worker thread that sleeps until it is given a job, drains it and sleeps
// again. Workers are made on demand and kept for the life of the process:
// starting threads per call cost 40-75 us each.
class Worker {
public:
    Worker() : fThread([this] { Loop(); }) {}
    ~Worker() {
        {
            std::lock_guard<std::mutex> g(fLock);
            fQuit = true;
        }
        fWake.notify_one();
        fThread.join();
    }
    void Start(Job* job) {
        {
            std::lock_guard<std::mutex> g(fLock);
            fJob = job;
        }
        fWake.notify_one();
    }
    // Takes back a job the worker has not picked up yet: a caller that ran
    // every band itself need not wait for a worker still waking up.
    bool Retract(const Job* job) {
        std::lock_guard<std::mutex> g(fLock);
        if (fJob != job) return false;
        fJob = nullptr;
        return true;
    }
    bool idle = true;  // guarded by the pool's lock

private:
    void Loop();

    std::mutex fLock;
    std::condition_variable fWake;
    Job* fJob = nullptr;
    bool fQuit = false;
    std::thread fThread;
};

class Pool {
public:
    static Pool& Get() {
        static Pool pool;
        return pool;
    }
    // Up to `wanted` idle workers, made when there are too few; marked busy.
    std::vector<Worker*> Take(int wanted) {
        std::vector<Worker*> got;
        std::lock_guard<std::mutex> g(fLock);
        for (auto& w : fWorkers) {
            if (int(got.size()) == wanted) break;
            if (w->idle) {
                w->idle = false;
                got.push_back(w.get());
            }
        }
        // Concurrent callers (the window's preview beside an export) each
        // get helpers of their own; the cap only guards against runaway use.
        while (int(got.size()) < wanted && fWorkers.size() < kMaxWorkers) {
            fWorkers.push_back(std::make_unique<Worker>());
            fWorkers.back()->idle = false;
            got.push_back(fWorkers.back().get());
        }
        return got;
    }
    void Give(Worker* w) {
        std::lock_guard<std::mutex> g(fLock);
        w->idle = true;
    }

private:
    static constexpr size_t kMaxWorkers = 256;
    std::mutex fLock;
    std::vector<std::unique_ptr<Worker>> fWorkers;
};

void Worker::Loop() {
    std::unique_lock<std::mutex> g(fLock);
    for (;;) {
        fWake.wait(g, [&] { return fQuit || fJob; });
        if (fQuit) return;
        Job* job = fJob;
        fJob = nullptr;
        g.unlock();
        tInsideParallel = true;
        job->Drain();
        tInsideParallel = false;
        // Idle again before the caller may return and post the next job.
        Pool::Get().Give(this);
        job->HelperDone();
        g.lock();
    }
}

}  // namespace

void SetParallelThreads(int threads) { gThreads = std::max(0, threads); }

int ParallelThreads() {
    int n = gThreads.load();
    return n > 0 ? n : DefaultThreads();
}

void ParallelFor(int64_t begin, int64_t end, const std::function<void(int64_t, int64_t)>& body,
                 int64_t minChunk) {
    if (end <= begin) return;
    Job job;
    job.body = &body;
    job.begin = begin;
    job.count = end - begin;
    const int64_t grain = std::max<int64_t>(1, minChunk);
    job.step = std::max(grain, (job.count + kBands - 1) / kBands);
    job.bands = (job.count + job.step - 1) / job.step;
    const int threads = ParallelThreads();
    if (tInsideParallel || threads <= 1 || job.bands <= 1) {
        // The same bands, in order, on this thread.
        for (int64_t i = 0; i < job.bands; ++i) body(begin + job.step * i, std::min(end, begin + job.step * (i + 1)));
        return;
    }
    const std::vector<Worker*> helpers =
        Pool::Get().Take(int(std::min<int64_t>(threads - 1, job.bands - 1)));
    job.pending = int(helpers.size());
    for (Worker* w : helpers) w->Start(&job);
    tInsideParallel = true;
    job.Drain();
    tInsideParallel = false;
    // Every band is taken. Helpers that have not woken yet get nothing to do;
    // the others are finishing their last band: short bands end soon, so
    // spin a little before sleeping (a sleep and a wake-up cost tens of us).
    for (Worker* w : helpers)
        if (w->Retract(&job)) {
            Pool::Get().Give(w);
            --job.pending;
        }
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicroseconds);
    for (int i = 1; job.pending.load(std::memory_order_acquire) != 0; ++i) {
        if (i % 64 == 0 && std::chrono::steady_clock::now() > spinUntil) break;
        CpuRelax();
    }
    {
        // Taken even when the count is already zero: the last helper may
        // still be inside the lock, about to notify.
        std::unique_lock<std::mutex> g(job.doneLock);
        job.done.wait(g, [&] { return job.pending.load() == 0; });
    }
    if (job.error) std::rethrow_exception(job.error);
}

}  // namespace tavelo
