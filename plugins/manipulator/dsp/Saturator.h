#pragma once

#include "OnePoleSmoother.h"

#include <algorithm>
#include <cmath>

namespace headset::manipulator {

// Gentle tanh saturation with unity small-signal gain: y = tanh(g x) / g, so
// quiet speech passes and only peaks round off, adding odd harmonics. The
// shaped signal is blended in over the first 6 dB of drive, which keeps 0 dB
// an exact bypass and makes the whole range continuous.
class Saturator {
public:
    void prepare(double sampleRate) {
        gain_.prepare(sampleRate, 20.0, 1e-6f);
        blend_.prepare(sampleRate, 20.0, 1e-6f);
        gain_.jumpTo(1.0f);
        blend_.jumpTo(0.0f);
    }
    void setDrive(float driveDb) {
        gain_.setTarget(std::pow(10.0f, driveDb / 20.0f));
        blend_.setTarget(std::clamp(driveDb / 6.0f, 0.0f, 1.0f));
    }
    void settle() {
        gain_.jumpTo(gain_.target());
        blend_.jumpTo(blend_.target());
    }
    bool isIdle() const { return blend_.value() == 0.0f && blend_.isSettled(); }
    float process(float x) {
        const float g = gain_.next();
        const float a = blend_.next();
        return x + a * (std::tanh(g * x) / g - x);
    }

private:
    OnePoleSmoother gain_;
    OnePoleSmoother blend_;
};

} // namespace headset::manipulator
