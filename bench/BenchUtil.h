#pragma once
// Small helpers shared by the benchmark programs: clocks, processor time and
// medians (POSIX).
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/base/ParallelFor.h"

namespace tavelo::bench {

// The time of a POSIX clock (CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID...), in ms.
inline double ClockMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// User and system processor time of RUSAGE_SELF or RUSAGE_CHILDREN (the ended
// children waited for), in ms.
inline double UsageCpuMs(int who) {
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The median; the mean of the two middle values for an even count, 0 for none.
inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// TAVELO_THREADS=N sets the thread count of the parallel loops, once per
// program (TAVELO_THREADS=1 measures one core, steadier on a shared machine).
inline void ThreadsFromEnvironment() {
    static const bool applied = [] {
        if (const char* t = std::getenv("TAVELO_THREADS")) SetParallelThreads(std::atoi(t));
        return true;
    }();
    (void)applied;
}

}  // namespace tavelo::bench
