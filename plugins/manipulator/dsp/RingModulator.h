#pragma once

#include "OnePoleSmoother.h"

#include <cmath>
#include <numbers>

namespace headset::manipulator {

// Ring modulation by a sine carrier, blended with the dry voice:
// y = x (1 - m + m sin(2 pi f t)). At mix 1 every partial splits into sum and
// difference frequencies, which breaks the harmonic series (the metallic,
// "alien" sound); at mix 0 it is an exact bypass.
class RingModulator {
public:
    void prepare(double sampleRate) {
        sampleRate_ = sampleRate;
        mix_.prepare(sampleRate, 20.0, 1e-6f);
        frequency_.prepare(sampleRate, 30.0, 1e-3f);
        mix_.jumpTo(0.0f);
        frequency_.jumpTo(100.0f);
        phase_ = 0.0;
    }
    void setTargets(float frequencyHz, float mix) {
        frequency_.setTarget(frequencyHz);
        mix_.setTarget(mix);
    }
    void settle() {
        mix_.jumpTo(mix_.target());
        frequency_.jumpTo(frequency_.target());
    }
    bool isIdle() const { return mix_.value() == 0.0f && mix_.isSettled(); }
    float process(float x) {
        const float m = mix_.next();
        phase_ += frequency_.next() / sampleRate_;
        if (phase_ >= 1.0) phase_ -= 1.0;
        const float carrier = static_cast<float>(std::sin(2.0 * std::numbers::pi * phase_));
        return x * (1.0f - m + m * carrier);
    }

private:
    double sampleRate_ = 48000.0;
    double phase_ = 0.0; // carrier phase in turns, 0..1
    OnePoleSmoother mix_;
    OnePoleSmoother frequency_;
};

} // namespace headset::manipulator
