#pragma once
// The monotonic clock in nanoseconds: the start benchmark, its probe and the bare read compare
// moments taken in different processes on this one clock.

#include <cstdint>
#include <ctime>

inline std::int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
