#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/ParallelFor.h"
#include "PixelTestUtil.h"

using namespace tavelo;
using test::ThreadScope;

namespace {

// The bands one call hands out, sorted, and how often each item was visited.
std::pair<std::set<std::pair<int64_t, int64_t>>, std::vector<int>> Bands(int64_t begin, int64_t end,
                                                                          int64_t minChunk) {
    std::mutex lock;
    std::set<std::pair<int64_t, int64_t>> bands;
    std::vector<std::atomic<int>> hits(size_t(end - begin));
    ParallelFor(begin, end, [&](int64_t lo, int64_t hi) {
        {
            std::lock_guard<std::mutex> g(lock);
            bands.insert({lo, hi});
        }
        for (int64_t i = lo; i < hi; ++i) ++hits[size_t(i - begin)];
    }, minChunk);
    std::vector<int> counts;
    for (auto& h : hits) counts.push_back(h.load());
    return {bands, counts};
}

}  // namespace

TEST(ParallelFor, SameBandsOnAnyThreadCountAndEveryItemOnce) {
    struct Case {
        int64_t begin, end, minChunk;
    } cases[] = {{0, 1, 16}, {0, 5, 1}, {3, 1000, 16}, {0, 4000, 8}, {-7, 2, 1}, {0, 2, 1}};
    for (const Case& c : cases) {
        std::set<std::pair<int64_t, int64_t>> reference;
        for (int threads : {1, 2, 3, 8}) {
            ThreadScope scope(threads);
            auto [bands, counts] = Bands(c.begin, c.end, c.minChunk);
            for (int n : counts) ASSERT_EQ(n, 1) << c.begin << ".." << c.end << " on " << threads;
            if (threads == 1) reference = bands;
            EXPECT_EQ(bands, reference) << c.begin << ".." << c.end << " on " << threads;
            for (auto [lo, hi] : bands) {
                if (hi != c.end) {
                    EXPECT_GE(hi - lo, c.minChunk);
                }
            }
        }
    }
}

TEST(ParallelFor, TwoBandsOfOneRunSideBySide) {
    // The export runs each worker in one band: both must run at the same time,
    // also while another thread keeps the pool busy.
    ThreadScope scope(2);
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop) ParallelFor(0, 64, [](int64_t, int64_t) { std::this_thread::yield(); }, 1);
    });
    std::atomic<int> arrived{0};
    ParallelFor(0, 2, [&](int64_t, int64_t) {
        ++arrived;
        // Each band waits for the other; a serial hand-out would never get here.
        for (int spin = 0; arrived < 2 && spin < 20000000; ++spin) std::this_thread::yield();
    }, 1);
    stop = true;
    busy.join();
    EXPECT_EQ(arrived.load(), 2);
}

TEST(ParallelFor, RethrowsTheBodysErrorAndStaysUsable) {
    ThreadScope scope(2);
    EXPECT_THROW(ParallelFor(0, 100, [](int64_t lo, int64_t) {
        if (lo == 0) throw std::runtime_error("band failed");
    }, 1), std::runtime_error);
    std::atomic<int64_t> sum{0};
    // Nested calls run inline and still see every item.
    ParallelFor(0, 10, [&](int64_t lo, int64_t hi) {
        for (int64_t i = lo; i < hi; ++i)
            ParallelFor(0, 10, [&](int64_t a, int64_t b) { sum += (b - a) * i; }, 1);
    }, 1);
    EXPECT_EQ(sum.load(), 450);
}

TEST(ParallelFor, ManyShortCallsFromSeveralCallersAtOnce) {
    // Short calls end before a helper wakes: the caller takes its job back.
    // Several callers share the pool; every item is still visited once.
    ThreadScope scope(3);
    std::atomic<int> failures{0};
    auto caller = [&](int seed) {
        for (int call = 0; call < 3000; ++call) {
            std::vector<int> hits(size_t(8 + (call * seed) % 200), 0);
            ParallelFor(0, int64_t(hits.size()), [&](int64_t lo, int64_t hi) {
                for (int64_t i = lo; i < hi; ++i) ++hits[size_t(i)];
            }, 1 + call % 5);
            for (int h : hits) failures += h != 1;
        }
    };
    std::thread a(caller, 3), b(caller, 7);
    caller(5);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}
