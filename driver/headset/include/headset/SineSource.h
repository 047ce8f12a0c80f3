#pragma once
#include "headset/MicrophoneSource.h"

namespace headset::softheadset {

// A pure tone, the same in every channel. The level is the peak in dBFS
// (0 dBFS = 32767). The phase runs on across rate changes, so a change of
// rate keeps the tone continuous at its frequency.
class SineSource : public MicrophoneSource {
public:
    SineSource(double frequencyHz, double levelDbfs);
    void render(int16_t* interleaved, uint32_t frames, uint32_t channels, uint32_t sampleRate) override;

    double frequency() const { return frequency_; }
    double amplitude() const { return amplitude_; }

private:
    double frequency_;
    double amplitude_; // peak in sample units
    double phase_ = 0; // cycles, 0..1
};

} // namespace headset::softheadset
