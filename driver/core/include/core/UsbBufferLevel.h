#pragma once
// "usbbuf": how many 1 ms packets one USB request carries, and so how long
// one mixer block lasts. Its range is defined here once for the settings
// table, the control request, the engines and the link's playback limit.
#include <cstdint>

namespace headset::driver {

constexpr int32_t kUsbBufferMin = 1;
constexpr int32_t kUsbBufferMax = 8;

constexpr bool isValidUsbBuffer(int64_t level) { return level >= kUsbBufferMin && level <= kUsbBufferMax; }

} // namespace headset::driver
