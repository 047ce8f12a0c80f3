/*
 * Implements the compressor's per-sample gain computer, its log-domain attack/release smoother and
 * smoothed make-up gain. prepare must run before setTargets because the attack and release
 * coefficients depend on the sample rate; it starts from the neutral setting of ratio 1 and 0 dB
 * make-up.
 */
#include "Compressor.h"

#include <cmath>

namespace headset::manipulator {

namespace {

constexpr float kKneeDb = 6.0f;
// Below this much reduction the detector is considered released.
constexpr float kReleasedDb = 1e-4f;

float coefficientFor(double sampleRate, float timeMs) {
    // Per-sample decay factor for a time constant in ms: at 48 kHz and 5 ms, exp(-1000 / 240000)
    // is about 0.9958.
    return static_cast<float>(std::exp(-1000.0 / (timeMs * sampleRate)));
}

} // namespace

void Compressor::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    makeupDb_.prepare(sampleRate, 20.0, 1e-4f);
    makeupDb_.jumpTo(0.0f);
    slope_ = 0.0f;
    reset();
    setTargets(0.0f, 1.0f, 5.0f, 120.0f, 0.0f);
}

void Compressor::reset() {
    reductionDb_ = 0.0f;
}

void Compressor::setTargets(float thresholdDb, float ratio, float attackMs, float releaseMs, float makeupDb) {
    thresholdDb_ = thresholdDb;
    // Ratio 4 gives a slope of -0.75, so each dB above threshold earns 0.75 dB of reduction. Ratio
    // 1 gives 0, which isIdle requires.
    slope_ = 1.0f / ratio - 1.0f;
    attackCoefficient_ = coefficientFor(sampleRate_, attackMs);
    releaseCoefficient_ = coefficientFor(sampleRate_, releaseMs);
    makeupDb_.setTarget(makeupDb);
}

bool Compressor::isIdle() const {
    return slope_ == 0.0f && reductionDb_ == 0.0f && makeupDb_.value() == 0.0f && makeupDb_.isSettled();
}

float Compressor::process(float x) {
    const float levelDb = 20.0f * std::log10(std::fabs(x) + 1e-9f);
    const float over = levelDb - thresholdDb_;
    float target = 0.0f;
    // Outside the knee the reduction is linear in the overshoot. Inside it (over between -3 and +3
    // dB) the reduction is quadratic: 0 at -3 and slope * 3 at +3, where it meets the line.
    if (2.0f * over >= kKneeDb)
        target = slope_ * over;
    else if (2.0f * over > -kKneeDb) {
        const float inKnee = over + kKneeDb / 2.0f;
        target = slope_ * inKnee * inKnee / (2.0f * kKneeDb);
    }
    // A lower target means more reduction, so the attack constant applies; otherwise the release
    // constant applies.
    const float c = target < reductionDb_ ? attackCoefficient_ : releaseCoefficient_;
    reductionDb_ = target + c * (reductionDb_ - target);
    // Snapping the released tail to exactly 0 lets isIdle become true and lets the output equal
    // the input bit for bit.
    if (reductionDb_ > -kReleasedDb && target == 0.0f)
        reductionDb_ = 0.0f;
    const float gainDb = reductionDb_ + makeupDb_.next();
    // At exactly 0 dB the sample is returned untouched.
    return gainDb == 0.0f ? x : x * std::exp(gainDb * 0.11512925f); // ln(10)/20
}

} // namespace headset::manipulator
