#pragma once
#include "headset/MicrophoneSource.h"

namespace headset::softheadset {

// A microphone that hears nothing: every sample is zero.
class SilenceSource : public MicrophoneSource {
public:
    void render(int16_t* interleaved, uint32_t frames, uint32_t channels, uint32_t sampleRate) override;
};

} // namespace headset::softheadset
