/*
 * Shifts pitch and formants by overlap-adding Hann grains, read from a ring of past input into a
 * ring of future output, with a fixed latency of latency_ samples. Each process call stores the
 * input and feeds the detector. While engaged, it renders every grain whose window has reached the
 * current sample, then emits and clears that sample's output slot. Grain centres advance by the
 * period divided by the pitch ratio, and each source stays a whole number of periods from the
 * previous one. An engage fade blends the delayed dry input with the result; while idle, the grain
 * path is skipped.
 */
#include "GrainPitchShifter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace headset::manipulator {

namespace {

constexpr int kHannPoints = 512; // table over |u| in [0, 1]
constexpr double kUnvoicedPeriodSeconds = 0.005;
constexpr double kMinimumHalfWidth = 16.0; // samples
constexpr double kMaximumGrainGain = 2.5;
constexpr double kGlideMs = 30.0;
constexpr double kFadeMs = 20.0;

} // namespace

void GrainPitchShifter::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    // Used both as the dry delay and as the lag between a grain's output time and its source.
    latency_ = static_cast<int>(std::lround(kLatencySeconds * sampleRate));
    detector_.prepare(sampleRate);
    const double maxPeriod = detector_.maximumPeriod();
    // Oldest sample a grain can read: L + 1.5 periods (rounding plus one step
    // back for availability) + one half-width (<= one period) before now.
    const auto inputSize = static_cast<unsigned>(latency_ + 3.0 * maxPeriod + 16.0);
    input_.assign(std::bit_ceil(inputSize), 0.0f);
    inputMask_ = static_cast<std::int64_t>(input_.size()) - 1;
    // A grain reaches at most 2 Ws <= 2 L ahead of now.
    output_.assign(std::bit_ceil(static_cast<unsigned>(2 * latency_ + 16)), 0.0f);
    outputMask_ = static_cast<std::int64_t>(output_.size()) - 1;
    // Points kHannPoints and kHannPoints + 1 both hold 0, so window can interpolate at |u| = 1
    // without a bounds check.
    hann_.resize(kHannPoints + 2);
    for (int i = 0; i <= kHannPoints + 1; ++i) {
        const double u = std::min(1.0, static_cast<double>(i) / kHannPoints);
        hann_[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * (1.0 + std::cos(std::numbers::pi * u)));
    }
    unvoicedPeriod_ = kUnvoicedPeriodSeconds * sampleRate;
    pitch_.prepare(sampleRate, kGlideMs, 1e-4f);
    formant_.prepare(sampleRate, kGlideMs, 1e-4f);
    fade_.prepare(sampleRate, kFadeMs);
    reset();
}

void GrainPitchShifter::reset() {
    std::fill(input_.begin(), input_.end(), 0.0f);
    std::fill(output_.begin(), output_.end(), 0.0f);
    written_ = 0;
    detector_.reset();
    pitch_.jumpTo(pitch_.target());
    formant_.jumpTo(formant_.target());
    fade_.jumpToTarget();
    synchronised_ = false;
    // Restarting the jitter sequence makes output repeatable after a reset.
    noise_ = 1;
}

void GrainPitchShifter::setTargets(float pitchSemitones, float formantSemitones) {
    pitch_.setTarget(pitchSemitones);
    formant_.setTarget(formantSemitones);
    // With both settings at 0 the fade runs down to idle, and process then returns only the
    // delayed dry input.
    fade_.setEngaged(pitchSemitones != 0.0f || formantSemitones != 0.0f);
}

float GrainPitchShifter::window(double u) const {
    const double position = std::fabs(u) * kHannPoints;
    // The clamp sends |u| >= 1 to the table's last, zero entries, so samples past a grain's edge
    // get no weight.
    const int i = std::min(static_cast<int>(position), kHannPoints);
    const float frac = static_cast<float>(position - i);
    return hann_[static_cast<std::size_t>(i)] + frac * (hann_[static_cast<std::size_t>(i) + 1] - hann_[static_cast<std::size_t>(i)]);
}

float GrainPitchShifter::readInput(double position) const {
    const double floorPosition = std::floor(position);
    const auto i = static_cast<std::int64_t>(floorPosition);
    const float t = static_cast<float>(position - floorPosition);
    // Reads one sample before floor(position) and two after; renderGrain keeps source reads at
    // least 2 samples inside the retained input for this.
    const float y0 = input_[static_cast<std::size_t>((i - 1) & inputMask_)];
    const float y1 = input_[static_cast<std::size_t>(i & inputMask_)];
    const float y2 = input_[static_cast<std::size_t>((i + 1) & inputMask_)];
    const float y3 = input_[static_cast<std::size_t>((i + 2) & inputMask_)];
    // Catmull-Rom spline through y1..y2.
    const float a = -0.5f * y0 + 1.5f * y1 - 1.5f * y2 + 0.5f * y3;
    const float b = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c = 0.5f * (y2 - y0);
    return ((a * t + b) * t + c) * t + y1;
}

double GrainPitchShifter::currentPeriod() {
    return detector_.isVoiced() ? detector_.period() : unvoicedPeriod_;
}

double GrainPitchShifter::synthesisHalfWidth(double period) const {
    const double phi = std::exp2(formant_.value() / 12.0);
    // Example: with phi = 1, latency 480 and period 200, fit = (480 - 100) / 2 = 190, so the
    // analysis half-width is 190. Dividing by phi narrows the output grain when phi > 1, so the
    // source is replayed faster.
    const double fit = (latency_ - 0.5 * period) / (1.0 + 1.0 / phi);
    const double analysis = std::max(kMinimumHalfWidth, std::min(period, fit));
    return analysis / phi;
}

void GrainPitchShifter::renderGrain(std::int64_t newest) {
    const double period = currentPeriod();
    const double ratio = std::exp2(pitch_.value() / 12.0);
    const double phi = std::exp2(formant_.value() / 12.0);
    const double synthesisHalf = synthesisHalfWidth(period);
    const double analysisHalf = synthesisHalf * phi;
    const double centre = nextCentre_;

    // Source centre: whole periods on from the previous one, as close as
    // possible to L before the grain's own time, but never past the input.
    const double target = centre - latency_;
    double source = target;
    if (grainsSinceSync_ > 0)
        source = lastSource_ + std::round((target - lastSource_) / period) * period;
    const double newestUsable = static_cast<double>(newest) - 2.0;
    while (source + analysisHalf > newestUsable) source -= period;
    const double oldestUsable = static_cast<double>(written_ - static_cast<std::int64_t>(input_.size())) + 2.0;
    // If that would read before the oldest retained sample, the period alignment is dropped for
    // this grain.
    if (source - analysisHalf < oldestUsable) source = std::min(target, newestUsable - analysisHalf);

    double spacing = period / ratio;
    if (!detector_.isVoiced()) {
        // Noise has no period: a jittered spacing keeps repeated grains from
        // adding a buzz at the pseudo-period.
        noise_ = noise_ * 1664525u + 1013904223u;
        spacing *= 0.75 + 0.5 * static_cast<double>(noise_ >> 8) / 16777216.0;
    }
    // Hann grains at spacing P sum to Ws / P on average; this restores unity.
    const float gain = static_cast<float>(std::min(kMaximumGrainGain, spacing / synthesisHalf));

    // Samples before newest were already emitted and are not written. The end is capped to the
    // output ring's length so no slot is reached twice through a wrap.
    const auto first = std::max(static_cast<std::int64_t>(std::ceil(centre - synthesisHalf)), newest);
    const auto last = std::min(static_cast<std::int64_t>(std::floor(centre + synthesisHalf)),
                               newest + static_cast<std::int64_t>(output_.size()) - 1);
    for (std::int64_t k = first; k <= last; ++k) {
        const double offset = static_cast<double>(k) - centre;
        // Each output offset reads the source at offset times phi, which moves the spectral
        // envelope by the formant ratio.
        output_[static_cast<std::size_t>(k & outputMask_)] +=
            gain * window(offset / synthesisHalf) * readInput(source + offset * phi);
    }

    lastSource_ = source;
    nextCentre_ = centre + spacing;
    ++grainsSinceSync_;
}

float GrainPitchShifter::process(float x) {
    const std::int64_t newest = written_;
    input_[static_cast<std::size_t>(newest & inputMask_)] = x;
    ++written_;
    detector_.push(x, !fade_.isIdle());
    pitch_.next();
    formant_.next();

    // The dry signal is delayed by the same latency as the wet one, so the engage fade blends
    // time-aligned signals.
    const float dry = input_[static_cast<std::size_t>((newest - latency_) & inputMask_)];
    if (fade_.isIdle()) {
        synchronised_ = false;
        return dry;
    }
    // On engaging, detection runs at once, the output is cleared, and the first centre is set half
    // a width ahead so that grain starts exactly at the current sample.
    if (!synchronised_) {
        detector_.analyseNow();
        std::fill(output_.begin(), output_.end(), 0.0f);
        nextCentre_ = static_cast<double>(newest) + synthesisHalfWidth(currentPeriod());
        grainsSinceSync_ = 0;
        synchronised_ = true;
    }
    // Renders every grain whose window has begun, which fills the output ring up to a half-width
    // ahead of now.
    while (nextCentre_ - synthesisHalfWidth(currentPeriod()) <= static_cast<double>(newest))
        renderGrain(newest);

    float& slot = output_[static_cast<std::size_t>(newest & outputMask_)];
    const float wet = slot;
    // Clearing the slot after reading it leaves it empty for the sample that next wraps onto it.
    slot = 0.0f;
    const float w = fade_.next();
    // At full engagement the wet sample is returned without the blend.
    return w == 1.0f ? wet : dry + w * (wet - dry);
}

} // namespace headset::manipulator
