#pragma once
// The calling thread's CPU time, for benchmarks that count only main's share of work that other
// threads help with.
#include <ctime>

namespace velmor {

inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace velmor
