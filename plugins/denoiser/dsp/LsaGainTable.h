#pragma once

#include "FastMath.h"

namespace headset::denoiser {

// The factor exp(E1(v) / 2) of the log-spectral-amplitude estimator
// (Ephraim and Malah, 1985), where E1 is the exponential integral and
// v = xi * gamma / (1 + xi). The gain is xi / (1 + xi) * factor(v).
//
// Tabulated over log2(v) in [kMinLog2, kMaxLog2] and interpolated linearly;
// arguments above the range give 1 (E1 vanishes), below it the factor of the
// lowest entry.
class LsaGainTable {
public:
    static constexpr float kMinLog2 = -20.0f;
    static constexpr float kMaxLog2 = 5.0f;
    static constexpr int kStepsPerOctave = 16;
    static constexpr int kEntries = static_cast<int>((kMaxLog2 - kMinLog2) * kStepsPerOctave) + 1;

    // Fetches the shared table (built once per process, on first use).
    LsaGainTable();

    float factor(float v) const {
        if (!(v > 0.0f))
            return entries_[0];
        const float position = (fastmath::log2(v) - kMinLog2) * kStepsPerOctave;
        if (position <= 0.0f)
            return entries_[0];
        if (position >= static_cast<float>(kEntries - 1))
            return 1.0f;
        const int index = static_cast<int>(position);
        const float frac = position - static_cast<float>(index);
        return entries_[index] + frac * (entries_[index + 1] - entries_[index]);
    }

    // Reference computation in double precision (also used to fill the table).
    static double exactFactor(double v);

private:
    const float* entries_;
};

} // namespace headset::denoiser
