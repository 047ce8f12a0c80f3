#pragma once
// One buffer of 16-bit stereo audio that a client hands to a streaming pin.
// A render frame carries `size` bytes of playback; a capture frame offers
// `size` bytes of room. The pin reports in `done` how many bytes it consumed
// or wrote, and hands the frame back (ejects it) when it is finished with
// it. The client owns the memory and keeps it alive until the frame is back.
#include <cstdint>

namespace headset::driver {

struct StreamFrame {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t done = 0;
    uint64_t cookie = 0; // the client's own tag
};

} // namespace headset::driver
