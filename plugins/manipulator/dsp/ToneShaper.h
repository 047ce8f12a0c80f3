#pragma once

#include "Biquad.h"
#include "EngageFade.h"
#include "OnePoleSmoother.h"

namespace headset::manipulator {

// Band-limiting and tilt for one channel: a 4th-order Butterworth high-pass
// and low-pass (24 dB/octave, enough for a telephone or radio band) and
// shelves at 250 Hz and 4 kHz. Each stage is faded out and skipped at its
// neutral setting (high-pass 20 Hz, low-pass 20 kHz, shelf 0 dB).
class ToneShaper {
public:
    static constexpr int kSubBlock = 32;  // coefficient update interval, samples

    void prepare(double sampleRate);
    void reset();
    // Jumps every glide and fade to its target (after reset or prepare).
    void settle();
    void setTargets(float highPassHz, float lowPassHz, float lowShelfDb, float highShelfDb);
    // Glides the settings one sub-block on and redesigns the active stages.
    void updateCoefficients();
    float process(float x);

private:
    enum Stage { kHighPass, kLowPass, kLowShelf, kHighShelf, kStageCount };

    double sampleRate_ = 48000.0;
    OnePoleSmoother highPassLog2_, lowPassLog2_, lowShelfDb_, highShelfDb_;
    EngageFade fade_[kStageCount];
    Biquad highPass_[2], lowPass_[2], lowShelf_, highShelf_;
    double designed_[kStageCount] = {-1.0, -1.0, -1.0, -1.0};  // setting each stage was designed for
};

}  // namespace headset::manipulator
