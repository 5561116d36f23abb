#pragma once
#include <algorithm>
#include <cstdint>

namespace tavelo {

// The wait before the next run of a debounced job: four thirds of the last
// run, within the job's bounds, so slow runs do not follow each other back to
// back and each takes in the edits made meanwhile.
inline int32_t NextInterval(int64_t elapsedMs, int32_t lo, int32_t hi) {
    const int64_t v = elapsedMs + elapsedMs / 3;
    return int32_t(std::clamp<int64_t>(v, lo, hi));
}

}  // namespace tavelo
