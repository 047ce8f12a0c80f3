/*
 * Runs each sample through eight parallel feedback combs, each with a one-pole low-pass in its
 * loop, and then four all-passes in series. The result is added to the dry input, scaled by the
 * mix. prepare sizes the lines for the sample rate and channel and starts the smoothers before
 * clearing the state. setTargets maps the user's 0..1 controls onto smoothed coefficients that
 * process reads once per sample.
 */
#include "RoomReverb.h"

#include <algorithm>
#include <cmath>

namespace headset::manipulator {

namespace {

const int kCombLengths44k[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const int kAllPassLengths44k[4] = {556, 441, 341, 225};
constexpr int kStereoSpread44k = 23;
constexpr float kAllPassGain = 0.5f;
constexpr float kInputGain = 0.015f; // keeps the sum of eight resonant combs in range
constexpr float kOutputGain = 3.0f;

} // namespace

void RoomReverb::prepare(double sampleRate, int channelIndex) {
    // At 48 kHz the scale is about 1.0884, so the first comb is 1116 * 1.0884 ≈ 1215 samples. On
    // an odd channel it is (1116 + 23) * 1.0884 ≈ 1240 samples.
    const double scale = sampleRate / 44100.0;
    const int spread = channelIndex % 2 == 1 ? kStereoSpread44k : 0;
    for (int i = 0; i < kCombs; ++i)
        combs_[i].data.assign(static_cast<std::size_t>(std::lround((kCombLengths44k[i] + spread) * scale)), 0.0f);
    for (int i = 0; i < kAllPasses; ++i)
        allPasses_[i].data.assign(static_cast<std::size_t>(std::lround((kAllPassLengths44k[i] + spread) * scale)),
                                  0.0f);
    feedback_.prepare(sampleRate, 50.0, 1e-6f);
    damping_.prepare(sampleRate, 50.0, 1e-6f);
    mix_.prepare(sampleRate, 20.0, 1e-6f);
    // The start values 0.84 and 0.2 are what setTargets gives for size 0.5 and damping 0.5.
    feedback_.jumpTo(0.84f);
    damping_.jumpTo(0.2f);
    mix_.jumpTo(0.0f);
    reset();
}

void RoomReverb::reset() {
    for (Line& l : combs_) {
        std::fill(l.data.begin(), l.data.end(), 0.0f);
        l.index = 0;
    }
    for (Line& l : allPasses_) {
        std::fill(l.data.begin(), l.data.end(), 0.0f);
        l.index = 0;
    }
    std::fill(std::begin(combFilterState_), std::end(combFilterState_), 0.0f);
}

void RoomReverb::setTargets(float size, float damping, float mix) {
    // Comb feedback 0.7..0.98: decay time grows steeply towards size 1.
    feedback_.setTarget(0.7f + 0.28f * size);
    // Damping is limited to 0..0.4, so the loop filter always passes at least 60 % of each new
    // sample.
    damping_.setTarget(0.4f * damping);
    mix_.setTarget(mix);
}

float RoomReverb::process(float x) {
    const float feedback = feedback_.next();
    const float damping = damping_.next();
    const float mix = mix_.next();
    const float input = x * kInputGain;
    float sum = 0.0f;
    for (int i = 0; i < kCombs; ++i) {
        Line& l = combs_[i];
        const float out = l.data[l.index];
        // A one-pole low-pass: with damping 0 the comb output passes unchanged, and larger values
        // dull each round trip.
        combFilterState_[i] = out + damping * (combFilterState_[i] - out);
        l.data[l.index] = input + feedback * combFilterState_[i];
        if (++l.index == static_cast<int>(l.data.size())) l.index = 0;
        sum += out;
    }
    for (Line& l : allPasses_) {
        const float delayed = l.data[l.index];
        l.data[l.index] = sum + kAllPassGain * delayed;
        // All-pass step: the buffer stores the input plus half of the delayed value, and the
        // output is the delayed value minus the input.
        sum = delayed - sum;
        if (++l.index == static_cast<int>(l.data.size())) l.index = 0;
    }
    // At mix 0 the output is exactly x, although the combs keep running so the tail is ready when
    // the mix rises.
    return x + mix * kOutputGain * sum;
}

} // namespace headset::manipulator
