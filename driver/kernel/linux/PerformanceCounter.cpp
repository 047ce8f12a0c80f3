#include "kernel/PerformanceCounter.h"

#include <time.h>

namespace headset::kernel {

// Nanoseconds of CLOCK_MONOTONIC_RAW: steady, never slewed.
uint64_t queryPerformanceCounter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t performanceFrequency() { return 1000000000ull; }

} // namespace headset::kernel
