#pragma once

#include "Biquad.h"
#include "EngageFade.h"
#include "OnePoleSmoother.h"

namespace headset::manipulator {

// Band-limiting and tilt for one channel: a 4th-order Butterworth high-pass
// and low-pass (24 dB/octave) and shelves at 250 Hz and 4 kHz. Each stage is
// faded out and skipped at its neutral setting (high-pass 20 Hz, low-pass
// 20 kHz, shelf 0 dB).
//
// The band edges come twice: process() limits the band right after the
// drive, and limitBandAgain(), the last of the non-linear stages, removes
// what the ring modulator and the compressor's fast gain changes put back
// outside it. Together they make 8th-order edges (48 dB/octave): a
// telephone band keeps nothing above 4.5 kHz, as a phone line does.
class ToneShaper {
public:
    static constexpr int kSubBlock = 32; // coefficient update interval, samples

    void prepare(double sampleRate);
    void reset();
    // Jumps every glide and fade to its target (after reset or prepare).
    void settle();
    void setTargets(float highPassHz, float lowPassHz, float lowShelfDb, float highShelfDb);
    // Glides the settings one sub-block on and redesigns the active stages.
    void updateCoefficients();
    float process(float x);
    // The band edges once more, with the designs and fades of the sample
    // process() saw last.
    float limitBandAgain(float x);

private:
    enum Stage { kHighPass,
                 kLowPass,
                 kLowShelf,
                 kHighShelf,
                 kStageCount };

    double sampleRate_ = 48000.0;
    OnePoleSmoother highPassLog2_, lowPassLog2_, lowShelfDb_, highShelfDb_;
    EngageFade fade_[kStageCount];
    // [0..1]: the edge after the drive; [2..3]: the same edge again at the end.
    Biquad highPass_[4], lowPass_[4], lowShelf_, highShelf_;
    float highPassWeight_ = 0.0f, lowPassWeight_ = 0.0f;      // the fades of the current sample
    double designed_[kStageCount] = {-1.0, -1.0, -1.0, -1.0}; // setting each stage was designed for
};

} // namespace headset::manipulator
