#pragma once
#include <cstdint>
#include <functional>

namespace tavelo {

// Runs body(lo, hi) over [begin, end) split into contiguous chunks, on a small
// process-wide pool (one worker per core). The split never affects results:
// bodies must write disjoint rows. Nested calls run inline.
void ParallelFor(int64_t begin, int64_t end, const std::function<void(int64_t, int64_t)>& body,
                 int64_t minChunk = 16);

// Number of threads ParallelFor uses (for tests and benchmarks); 0 = hardware default.
void SetParallelThreads(int threads);
int ParallelThreads();

}  // namespace tavelo
