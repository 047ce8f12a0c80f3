#pragma once

#include "OnePoleSmoother.h"

namespace headset::manipulator {

// Feed-forward peak compressor. The gain computer works in dB with a 6 dB soft
// knee; its gain reduction is smoothed with separate attack and release time
// constants (a decoupled peak detector in the log domain), then make-up gain is
// added. Ratio 1 and 0 dB make-up is an exact bypass once any reduction has
// released.
class Compressor {
public:
    void prepare(double sampleRate);
    void reset();
    void setTargets(float thresholdDb, float ratio, float attackMs, float releaseMs, float makeupDb);
    void settle() { makeupDb_.jumpTo(makeupDb_.target()); }
    bool isIdle() const;
    float process(float x);
    // Current gain reduction in dB (<= 0), for tests and meters.
    float gainReductionDb() const { return reductionDb_; }

private:
    double sampleRate_ = 48000.0;
    float thresholdDb_ = 0.0f;
    float slope_ = 0.0f; // 1/ratio - 1
    float attackCoefficient_ = 0.0f;
    float releaseCoefficient_ = 0.0f;
    float reductionDb_ = 0.0f;
    OnePoleSmoother makeupDb_;
};

} // namespace headset::manipulator
