/*
 * Runs one channel's band edges and shelves as crossfaded biquad stages. setTargets() engages each
 * stage and sets where its glide heads; updateCoefficients(), called once per kSubBlock samples,
 * advances the glides and redesigns stages whose setting changed; process() and then
 * limitBandAgain() filter each sample. Cutoffs glide as log2 of the frequency, so a sweep moves
 * evenly in octaves. A stage whose fade is idle is neither designed nor run.
 */
#include "ToneShaper.h"

#include <algorithm>
#include <cmath>

namespace headset::manipulator {

namespace {

// Q of the two sections of a 4th-order Butterworth filter.
constexpr double kButterworthQ[2] = {0.54119610, 1.30656296};
constexpr double kLowShelfHz = 250.0;
constexpr double kHighShelfHz = 4000.0;
constexpr float kHighPassOffHz = 20.0f;
constexpr float kLowPassOffHz = 20000.0f;
constexpr double kGlideMs = 30.0;
constexpr double kFadeMs = 20.0;

} // namespace

void ToneShaper::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    // The glides advance once per updateCoefficients() call, so they run at the sub-block rate: at
    // 48 kHz that is 48000 / 32 = 1500 steps per second. The fades step once per sample at the
    // full rate.
    const double subBlocksPerSecond = sampleRate / kSubBlock;
    highPassLog2_.prepare(subBlocksPerSecond, kGlideMs, 1e-4f);
    lowPassLog2_.prepare(subBlocksPerSecond, kGlideMs, 1e-4f);
    lowShelfDb_.prepare(subBlocksPerSecond, kGlideMs, 1e-3f);
    highShelfDb_.prepare(subBlocksPerSecond, kGlideMs, 1e-3f);
    // The glides start at the neutral settings in log2 space: about 4.32 for 20 Hz and 14.29 for
    // 20 kHz.
    highPassLog2_.jumpTo(std::log2(kHighPassOffHz));
    lowPassLog2_.jumpTo(std::log2(kLowPassOffHz));
    lowShelfDb_.jumpTo(0.0f);
    highShelfDb_.jumpTo(0.0f);
    for (EngageFade& f : fade_) {
        f.prepare(sampleRate, kFadeMs);
        f.setEngaged(false);
        f.jumpToTarget();
    }
    reset();
}

void ToneShaper::reset() {
    for (double& d : designed_) d = -1.0; // no stage designed yet
    for (Biquad& b : highPass_) b.reset();
    for (Biquad& b : lowPass_) b.reset();
    lowShelf_.reset();
    highShelf_.reset();
}

void ToneShaper::settle() {
    for (OnePoleSmoother* s : {&highPassLog2_, &lowPassLog2_, &lowShelfDb_, &highShelfDb_}) s->jumpTo(s->target());
    for (EngageFade& f : fade_) f.jumpToTarget();
}

void ToneShaper::setTargets(float highPassHz, float lowPassHz, float lowShelfDb, float highShelfDb) {
    // A stage is engaged only away from its neutral value: the high-pass needs strictly more than
    // 20 Hz and the low-pass strictly less than 20 kHz. The glide targets below are set even for a
    // disengaged stage.
    fade_[kHighPass].setEngaged(highPassHz > kHighPassOffHz);
    fade_[kLowPass].setEngaged(lowPassHz < kLowPassOffHz);
    fade_[kLowShelf].setEngaged(lowShelfDb != 0.0f);
    fade_[kHighShelf].setEngaged(highShelfDb != 0.0f);
    highPassLog2_.setTarget(std::log2(highPassHz));
    lowPassLog2_.setTarget(std::log2(lowPassHz));
    lowShelfDb_.setTarget(lowShelfDb);
    highShelfDb_.setTarget(highShelfDb);
}

void ToneShaper::updateCoefficients() {
    // Cutoffs are capped at 0.45 of the sample rate. At 44.1 kHz, for example, a 20 kHz low-pass
    // is designed at 19845 Hz.
    const double nyquistLimit = 0.45 * sampleRate_;
    const double hp = std::min(nyquistLimit, std::exp2(static_cast<double>(highPassLog2_.next())));
    const double lp = std::min(nyquistLimit, std::exp2(static_cast<double>(lowPassLog2_.next())));
    const double low = lowShelfDb_.next();
    const double high = highShelfDb_.next();

    // A stage coming back from idle drops the filter history it held when it was last skipped, so
    // it restarts from silence.
    if (fade_[kHighPass].isStartingFromIdle())
        for (Biquad& b : highPass_) b.reset();
    if (fade_[kLowPass].isStartingFromIdle())
        for (Biquad& b : lowPass_) b.reset();
    if (fade_[kLowShelf].isStartingFromIdle()) lowShelf_.reset();
    if (fade_[kHighShelf].isStartingFromIdle()) highShelf_.reset();

    // Designs cost more than the filtering itself: redo one only when its
    // setting moved since it was made.
    if (!fade_[kHighPass].isIdle() && hp != designed_[kHighPass]) {
        // The four sections alternate the two Q values, so [2..3] get the same design as [0..1]
        // and both passes match.
        for (int i = 0; i < 4; ++i)
            highPass_[i].setCoefficients(Biquad::highPass(sampleRate_, hp, kButterworthQ[i % 2]));
        designed_[kHighPass] = hp;
    }
    if (!fade_[kLowPass].isIdle() && lp != designed_[kLowPass]) {
        for (int i = 0; i < 4; ++i)
            lowPass_[i].setCoefficients(Biquad::lowPass(sampleRate_, lp, kButterworthQ[i % 2]));
        designed_[kLowPass] = lp;
    }
    if (!fade_[kLowShelf].isIdle() && low != designed_[kLowShelf]) {
        lowShelf_.setCoefficients(Biquad::lowShelf(sampleRate_, kLowShelfHz, low));
        designed_[kLowShelf] = low;
    }
    if (!fade_[kHighShelf].isIdle() && high != designed_[kHighShelf]) {
        highShelf_.setCoefficients(Biquad::highShelf(sampleRate_, std::min(kHighShelfHz, nyquistLimit), high));
        designed_[kHighShelf] = high;
    }
}

float ToneShaper::process(float x) {
    // The edge fades are kept in members so that limitBandAgain() applies the same weights to this
    // sample without stepping the fades a second time.
    highPassWeight_ = fade_[kHighPass].isIdle() ? 0.0f : fade_[kHighPass].next();
    lowPassWeight_ = fade_[kLowPass].isIdle() ? 0.0f : fade_[kLowPass].next();
    if (!fade_[kHighPass].isIdle()) {
        const float y = highPass_[1].process(highPass_[0].process(x));
        // Blend towards the filtered signal by the fade: weight 0 leaves x dry, and 1 gives the
        // full filter output.
        x += highPassWeight_ * (y - x);
    }
    if (!fade_[kLowPass].isIdle()) {
        const float y = lowPass_[1].process(lowPass_[0].process(x));
        x += lowPassWeight_ * (y - x);
    }
    if (!fade_[kLowShelf].isIdle()) {
        const float w = fade_[kLowShelf].next();
        x += w * (lowShelf_.process(x) - x);
    }
    if (!fade_[kHighShelf].isIdle()) {
        const float w = fade_[kHighShelf].next();
        x += w * (highShelf_.process(x) - x);
    }
    return x;
}

float ToneShaper::limitBandAgain(float x) {
    if (!fade_[kHighPass].isIdle()) {
        const float y = highPass_[3].process(highPass_[2].process(x));
        x += highPassWeight_ * (y - x);
    }
    if (!fade_[kLowPass].isIdle()) {
        const float y = lowPass_[3].process(lowPass_[2].process(x));
        x += lowPassWeight_ * (y - x);
    }
    return x;
}

} // namespace headset::manipulator
