/*
 * Keeps the eight normalised parameters as relaxed atomics, together with their host-facing table
 * of names and defaults. Once per frame it converts them into a FrameSettings in processing units.
 * Writers call set() or resetToDefaults() from any thread. The audio thread calls frameSettings(),
 * which loads each value separately, so one frame may combine old and new values of different
 * parameters.
 */
#include "DenoiserParameters.h"

#include <algorithm>
#include <cmath>

namespace headset::denoiser {

namespace {

constexpr float kMaxAttenuationDb = 60.0f;   // strength 1
constexpr float kMinOverestimateDb = -4.0f;  // threshold 0
constexpr float kOverestimateRangeDb = 6.0f; // threshold 1: +2 dB
constexpr float kOutputGainRangeDb = 12.0f;  // +-
constexpr float kFastestPriorSnrSeconds = 0.02f;
constexpr float kPriorSnrSecondsRatio = 20.0f; // smoothing 0 -> 20 ms, 1 -> 400 ms
constexpr float kTrackingRangeOctaves = 2.0f;  // tracking 0 -> 4x slower, 1 -> 4x faster

const std::array<ParameterInfo, kParameterCount> kInfo = {{
    {"bypass", "Bypass", 0.0f, 2, "Passes the input through, delayed by the latency"},
    {"tracking", "Noise Tracking", 0.5f, 0, "How fast the noise estimate follows changing noise"},
    {"smoothing", "Smoothing", 0.55f, 0, "Smoothing of the speech estimate over time: more removes more noise"},
    {"outputGain", "Output Gain", 0.5f, 0, "-12 dB .. +12 dB"},
    {"mix", "Mix", 1.0f, 0, "Share of the de-noised signal; the rest is the delayed input"},
    {"freezeNoise", "Freeze Noise Profile", 0.0f, 2, "Keeps the current noise estimate"},
    {"threshold", "Threshold", 0.4f, 0, "Noise over-estimation -4 dB .. +2 dB: higher removes more"},
    {"strength", "Strength", 0.4f, 0, "Noise attenuation 0 dB .. 60 dB"},
}};

// This is an amplitude conversion, so it divides by 20; the noise over-estimate is a power factor
// and divides by 10 instead.
float dbToGain(float db) {
    return std::pow(10.0f, db / 20.0f);
}

} // namespace

const std::array<ParameterInfo, kParameterCount>& DenoiserParameters::info() {
    return kInfo;
}

DenoiserParameters::DenoiserParameters() {
    resetToDefaults();
}

void DenoiserParameters::resetToDefaults() {
    for (int i = 0; i < kParameterCount; ++i)
        values_[static_cast<size_t>(i)].store(kInfo[static_cast<size_t>(i)].defaultValue, std::memory_order_relaxed);
}

bool DenoiserParameters::set(int index, float normalisedValue) {
    // Non-finite values are rejected before the clamp because std::clamp would pass a NaN through
    // unchanged.
    if (index < 0 || index >= kParameterCount || !std::isfinite(normalisedValue))
        return false;
    values_[static_cast<size_t>(index)].store(std::clamp(normalisedValue, 0.0f, 1.0f), std::memory_order_relaxed);
    return true;
}

float DenoiserParameters::get(int index) const {
    if (index < 0 || index >= kParameterCount)
        return 0.0f;
    return values_[static_cast<size_t>(index)].load(std::memory_order_relaxed);
}

float DenoiserParameters::floorGainForStrength(float strength) {
    // Strength 0.4 (the default) gives -24 dB, a floor gain of about 0.063; strength 0 gives 1,
    // meaning no attenuation.
    return dbToGain(-kMaxAttenuationDb * strength);
}

float DenoiserParameters::noiseOverestimateForThreshold(float threshold) {
    // Threshold 0.4 gives -4 + 2.4 = -1.6 dB, a power factor of about 0.69, so the noise estimate
    // is scaled down slightly.
    return std::pow(10.0f, (kMinOverestimateDb + kOverestimateRangeDb * threshold) / 10.0f);
}

FrameSettings DenoiserParameters::frameSettings() const {
    FrameSettings s;
    // Switch parameters count as on from 0.5 upwards.
    s.bypass = get(kBypass) >= 0.5f;
    s.freezeNoise = get(kFreezeNoise) >= 0.5f;
    // Tracking 0.5 gives 2^0 = 1; tracking 0 gives 4, making the time constants four times longer,
    // and tracking 1 gives 0.25.
    s.trackingTimeScale = std::exp2(kTrackingRangeOctaves * (1.0f - 2.0f * get(kTracking)));
    // Smoothing 0.55 gives 0.02 * 20^0.55, about 0.104 s; the range runs from 20 ms at 0 to 400 ms
    // at 1.
    s.priorSnrSeconds = kFastestPriorSnrSeconds * std::pow(kPriorSnrSecondsRatio, get(kSmoothing));
    s.noiseOverestimate = noiseOverestimateForThreshold(get(kThreshold));
    s.floorGain = floorGainForStrength(get(kStrength));
    s.wetMix = get(kMix);
    // Output gain 0.5 maps to 0 dB (gain 1), 0 maps to -12 dB and 1 maps to +12 dB.
    s.outputGain = dbToGain(kOutputGainRangeDb * (2.0f * get(kOutputGain) - 1.0f));
    s.learnedGains = learnedGains();
    return s;
}

} // namespace headset::denoiser
