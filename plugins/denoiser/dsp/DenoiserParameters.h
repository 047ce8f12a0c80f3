#pragma once

#include "FrameSettings.h"

#include <array>
#include <atomic>

namespace headset::denoiser {

// Parameter indices as hosts see them. Threshold (6) and strength (7) are the
// two the application writes, as normalised values; the others are ours.
enum ParameterIndex : int {
    kBypass = 0,
    kTracking = 1,
    kSmoothing = 2,
    kOutputGain = 3,
    kMix = 4,
    kFreezeNoise = 5,
    kThreshold = 6,
    kStrength = 7,
    kParameterCount = 8,
};

struct ParameterInfo {
    const char* id;
    const char* name;
    float defaultValue; // normalised
    int steps;          // 0 = continuous, 2 = switch
    const char* description;
};

// Every value is normalised to 0..1. Writes may come from any thread while the
// audio thread reads; each value is a single relaxed atomic.
class DenoiserParameters {
public:
    static const std::array<ParameterInfo, kParameterCount>& info();

    DenoiserParameters();

    // False (and nothing changes) for an unknown index or a non-finite value;
    // finite values are clamped to 0..1.
    bool set(int index, float normalisedValue);
    // 0 for an unknown index.
    float get(int index) const;
    void resetToDefaults();

    // The learned band gain model (BandGainNetwork) limits the classical
    // gains as well. Off by default while it is being measured; not a host
    // parameter and not part of the saved state.
    void setLearnedGains(bool on) { learnedGains_.store(on, std::memory_order_relaxed); }
    bool learnedGains() const { return learnedGains_.load(std::memory_order_relaxed); }

    FrameSettings frameSettings() const;

    // Mapping of the normalised strength and threshold to processing units.
    static float floorGainForStrength(float strength);
    static float noiseOverestimateForThreshold(float threshold);

private:
    std::array<std::atomic<float>, kParameterCount> values_;
    std::atomic<bool> learnedGains_{false};
};

} // namespace headset::denoiser
