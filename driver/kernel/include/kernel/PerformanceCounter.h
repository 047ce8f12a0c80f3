#pragma once
// The high-resolution performance counter: a monotonically increasing tick
// count and its frequency in ticks per second.
#include <cstdint>

namespace headset::kernel {

uint64_t queryPerformanceCounter();
uint64_t performanceFrequency();

} // namespace headset::kernel
