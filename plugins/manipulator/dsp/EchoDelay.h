#pragma once

#include "OnePoleSmoother.h"

#include <vector>

namespace headset::manipulator {

// Feedback echo (a tape-style delay): y = x + mix d, where d is the line read
// `time` ago and the line is fed x + feedback * lowpass(d), so each repeat is
// quieter and darker. A new delay time is reached by cross-fading from the old
// read tap to a new one over 50 ms: a gliding tap would sweep through the
// line and bend the echoes' pitch by up to an octave or more. While the mix is
// zero the line keeps recording the dry input, so an echo that is switched on
// starts at once.
class EchoDelay {
public:
    static constexpr double kMaxDelayMs = 1000.0;

    void prepare(double sampleRate); // allocates the line
    void reset();
    void setTargets(float timeMs, float feedback, float mix);
    bool isIdle() const { return mix_.value() == 0.0f && mix_.isSettled(); }
    // Jumps the feedback, mix and delay time to their targets.
    void settle();
    // Keeps the line up to date while idle (no output needed).
    void record(float x);
    float process(float x);

private:
    float readDelayed(float delaySamples) const;

    double sampleRate_ = 48000.0;
    std::vector<float> line_;
    int mask_ = 0;
    int write_ = 0;
    float damping_ = 0.0f; // one-pole low-pass coefficient in the loop
    float loopState_ = 0.0f;
    float delay_ = 0.0f;       // samples, tap in use
    float targetDelay_ = 0.0f; // samples, requested
    float nextDelay_ = 0.0f;   // samples, tap being faded in
    float tapFade_ = -1.0f;    // 0..1 while cross-fading, < 0 otherwise
    float tapFadeStep_ = 0.0f;
    OnePoleSmoother feedback_, mix_;
};

} // namespace headset::manipulator
