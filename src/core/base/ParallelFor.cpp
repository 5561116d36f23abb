#include "core/base/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tavelo {

namespace {

std::atomic<int> gThreads{0};
thread_local bool tInsideParallel = false;

int DefaultThreads() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(std::min(n, 64u));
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
    const int64_t count = end - begin;
    int threads = ParallelThreads();
    if (tInsideParallel || threads <= 1 || count < 2 * std::max<int64_t>(1, minChunk)) {
        body(begin, end);
        return;
    }
    int64_t parts = std::min<int64_t>(threads, count / std::max<int64_t>(1, minChunk));
    parts = std::max<int64_t>(1, parts);
    std::vector<std::thread> pool;
    std::exception_ptr error;
    std::mutex errorLock;
    auto run = [&](int64_t lo, int64_t hi) {
        tInsideParallel = true;
        try {
            body(lo, hi);
        } catch (...) {
            std::lock_guard<std::mutex> g(errorLock);
            if (!error) error = std::current_exception();
        }
        tInsideParallel = false;
    };
    const int64_t step = count / parts, rest = count % parts;
    int64_t lo = begin;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (int64_t i = 0; i < parts; ++i) {
        int64_t hi = lo + step + (i < rest ? 1 : 0);
        ranges.emplace_back(lo, hi);
        lo = hi;
    }
    pool.reserve(size_t(parts - 1));
    for (int64_t i = 1; i < parts; ++i) pool.emplace_back(run, ranges[size_t(i)].first, ranges[size_t(i)].second);
    run(ranges[0].first, ranges[0].second);
    for (auto& t : pool) t.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace tavelo
