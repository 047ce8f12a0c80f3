#pragma once
// The system millisecond clock: milliseconds since the system started,
// wrapping at 2^32 like the multimedia timer it stands in for.
#include <cstdint>

namespace headset::platform {

uint32_t millisecondClock();

} // namespace headset::platform
