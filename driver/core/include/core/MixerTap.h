#pragma once
// An observer of the two pin streams at the mixer, for measurements (the
// host's latency probe): the Windows playback frames the mixer took in this
// block, and the recording frames it handed on. Called once per block on the
// completion path, after the data is final; implementations must not
// allocate or block. Both are 16-bit stereo at the device's current rate.
#include <cstdint>

namespace headset::driver {

class MixerTap {
public:
    virtual ~MixerTap() = default;
    virtual void renderTaken(const int16_t* stereo, uint32_t frames, uint32_t sampleRate) = 0;
    virtual void captureDelivered(const int16_t* stereo, uint32_t frames, uint32_t sampleRate) = 0;
};

} // namespace headset::driver
