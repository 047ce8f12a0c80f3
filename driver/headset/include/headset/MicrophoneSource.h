#pragma once
// What the headset's microphone "hears". The headset asks for exactly the
// frames of each 1 ms frame at the current rate, in the microphone's channel
// count, on its frame clock (real-time thread or a test's advance()). Sources
// must not allocate or block there: whatever they need is prepared when they
// are created.
#include <cstdint>

namespace headset::softheadset {

class MicrophoneSource {
public:
    virtual ~MicrophoneSource() = default;
    // Fills frames × channels interleaved samples captured at sampleRate.
    virtual void render(int16_t* interleaved, uint32_t frames, uint32_t channels, uint32_t sampleRate) = 0;
};

} // namespace headset::softheadset
