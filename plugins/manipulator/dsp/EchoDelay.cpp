/*
 * Runs a feedback echo over a power-of-two ring buffer. Each process call reads the tap at the
 * current delay with linear interpolation, low-passes it for the feedback path and writes the
 * input plus the filtered feedback. It returns the dry input plus the mixed, unfiltered tap. A
 * delay change never moves the tap in use: a second tap at the new delay fades in linearly and
 * then takes over. prepare allocates the line and must run before process, record or setTargets.
 */
#include "EchoDelay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace headset::manipulator {

namespace {

constexpr double kLoopLowPassHz = 5000.0;
constexpr double kTapFadeMs = 50.0;

} // namespace

void EchoDelay::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    const auto needed = static_cast<unsigned>(std::ceil(kMaxDelayMs * sampleRate / 1000.0)) + 4;
    // At 48 kHz, 48004 samples round up to 65536, so indices wrap with a mask instead of a modulo.
    line_.assign(std::bit_ceil(needed), 0.0f);
    mask_ = static_cast<int>(line_.size()) - 1;
    // One-pole coefficient for a 5 kHz cut-off; at 48 kHz it is about 0.52.
    damping_ = static_cast<float>(std::exp(-2.0 * std::numbers::pi * kLoopLowPassHz / sampleRate));
    // At 48 kHz the step is about 4.2e-5, so a fade lasts 2400 samples.
    tapFadeStep_ = static_cast<float>(1000.0 / (kTapFadeMs * sampleRate));
    feedback_.prepare(sampleRate, 20.0, 1e-6f);
    mix_.prepare(sampleRate, 20.0, 1e-6f);
    delay_ = targetDelay_ = static_cast<float>(0.25 * sampleRate);
    tapFade_ = -1.0f;
    feedback_.jumpTo(0.0f);
    mix_.jumpTo(0.0f);
    reset();
}

void EchoDelay::reset() {
    std::fill(line_.begin(), line_.end(), 0.0f);
    write_ = 0;
    loopState_ = 0.0f;
}

void EchoDelay::setTargets(float timeMs, float feedback, float mix) {
    // Times are clamped to 1..1000 ms before conversion; 250 ms at 48 kHz is 12000 samples.
    targetDelay_ = static_cast<float>(std::clamp(static_cast<double>(timeMs), 1.0, kMaxDelayMs) * sampleRate_ / 1000.0);
    feedback_.setTarget(feedback);
    mix_.setTarget(mix);
}

float EchoDelay::readDelayed(float delaySamples) const {
    // position may be negative; the cast to unsigned followed by the mask wraps it back into the
    // line.
    const float position = static_cast<float>(write_) - delaySamples;
    const float floorPosition = std::floor(position);
    const int i = static_cast<int>(floorPosition);
    const float frac = position - floorPosition;
    const float a = line_[static_cast<unsigned>(i) & mask_];
    const float b = line_[static_cast<unsigned>(i + 1) & mask_];
    return a + frac * (b - a);
}

void EchoDelay::record(float x) {
    line_[write_] = x;
    write_ = (write_ + 1) & mask_;
    // Clearing the loop filter here makes feedback restart from a clean filter when process takes
    // over.
    loopState_ = 0.0f;
}

void EchoDelay::settle() {
    feedback_.jumpTo(feedback_.target());
    mix_.jumpTo(mix_.target());
    delay_ = targetDelay_;
    tapFade_ = -1.0f;
}

float EchoDelay::process(float x) {
    // A fade starts only when none is running; a target that changes mid-fade is picked up after
    // the current fade ends.
    if (tapFade_ < 0.0f && targetDelay_ != delay_) {
        nextDelay_ = targetDelay_;
        tapFade_ = 0.0f;
    }
    float delayed = readDelayed(delay_);
    if (tapFade_ >= 0.0f) {
        delayed += tapFade_ * (readDelayed(nextDelay_) - delayed);
        tapFade_ += tapFadeStep_;
        if (tapFade_ >= 1.0f) {
            delay_ = nextDelay_;
            tapFade_ = -1.0f;
        }
    }
    // One-pole low-pass on the feedback path only; the output below uses the unfiltered tap.
    loopState_ = delayed + damping_ * (loopState_ - delayed);
    line_[write_] = x + feedback_.next() * loopState_;
    write_ = (write_ + 1) & mask_;
    return x + mix_.next() * delayed;
}

} // namespace headset::manipulator
