#pragma once
#include <cstdint>
#include <functional>

namespace tavelo {

// Runs body(lo, hi) over [begin, end) split into up to eight contiguous bands
// of at least minChunk items, handed out one at a time to the calling thread
// and to workers of a persistent process-wide pool. The bands depend on the
// range and minChunk only, never on the thread count, so results do not
// either; bodies must write disjoint rows. Nested calls run their bands
// inline, in order. The first exception thrown by a body is rethrown.
void ParallelFor(int64_t begin, int64_t end, const std::function<void(int64_t, int64_t)>& body,
                 int64_t minChunk = 16);

// Number of threads ParallelFor uses (for tests and benchmarks); 0 = hardware default.
void SetParallelThreads(int threads);
int ParallelThreads();

}  // namespace tavelo
