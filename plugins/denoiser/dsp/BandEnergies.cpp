/*
 * Maps a frame's periodogram onto 24 fixed frequency bands. prepare turns the Hz edge table into
 * bin ranges and fractional centre bins for the layout's bin spacing. sum and logPower then fold
 * bin powers into bands, and spread maps per-band gains back onto bins. prepare must run first,
 * because the other methods read only the ranges and centres it stores.
 */
#include "BandEnergies.h"

#include <algorithm>
#include <cmath>

namespace headset::denoiser {

namespace {
// Band edges in Hz: 100 Hz apart to 600 Hz, then widening to about a sixth
// of an octave per band at the top.
constexpr std::array<double, BandEnergies::kBands + 1> kEdgesHz = {
    0.0, 100.0, 200.0, 300.0, 400.0, 500.0, 600.0, 750.0, 900.0, 1100.0, 1300.0, 1600.0, 2000.0,
    2400.0, 2800.0, 3400.0, 4000.0, 4800.0, 5800.0, 7000.0, 8500.0, 10500.0, 13000.0, 16000.0, 20000.0};
} // namespace

void BandEnergies::prepare(const FrameLayout& layout) {
    bins_ = layout.bins();
    const double binHz = layout.binHz();
    // Edges are rounded to the nearest bin and clamped to [0, bins_], so edges above Nyquist all
    // land on bins_ and those bands get empty ranges.
    auto binOf = [&](double hz) { return std::clamp(static_cast<int>(std::lround(hz / binHz)), 0, bins_); };
    for (int band = 0; band < kBands; ++band) {
        const auto i = static_cast<size_t>(band);
        first_[i] = binOf(kEdgesHz[i]);
        end_[i] = band == kBands - 1 ? std::max(first_[i], binOf(kEdgesHz[i + 1])) : binOf(kEdgesHz[i + 1]);
        // The centre is fractional; with binHz 50, the band from 600 to 750 Hz covers bins 12 to
        // 14 (end 15) and centres at 13.5.
        centreBin_[i] = static_cast<float>(0.5 * (kEdgesHz[i] + kEdgesHz[i + 1]) / binHz);
    }
}

void BandEnergies::sum(const float* power, float* bandPower) const {
    for (int band = 0; band < kBands; ++band) {
        float total = 0.0f;
        for (int b = first_[static_cast<size_t>(band)]; b < end_[static_cast<size_t>(band)]; ++b)
            total += power[b];
        bandPower[band] = total;
    }
}

void BandEnergies::logPower(const float* power, float* bandLog) const {
    sum(power, bandLog);
    toLog(bandLog, bandLog);
}

void BandEnergies::toLog(const float* bandPower, float* bandLog) {
    for (int band = 0; band < kBands; ++band)
        bandLog[band] = std::max(kLogFloor, std::log10(std::max(bandPower[band], 1e-30f)));
}

void BandEnergies::spread(const float* bandGains, float* binGains) const {
    int band = 0;
    for (int b = 0; b < bins_; ++b) {
        const auto position = static_cast<float>(b);
        // The bins ascend, so band only moves forward and ends as the last band whose centre is at
        // or below this bin.
        while (band < kBands - 1 && centreBin_[static_cast<size_t>(band + 1)] <= position)
            ++band;
        const float left = centreBin_[static_cast<size_t>(band)];
        // Flat gains hold below the first centre and from the last centre up.
        if (position <= left || band == kBands - 1) {
            binGains[b] = bandGains[band];
            continue;
        }
        const float right = centreBin_[static_cast<size_t>(band + 1)];
        // The edges strictly ascend, so right > left; centres 13.5 and 16.5 give bin 15 a t of
        // 0.5.
        const float t = (position - left) / (right - left);
        binGains[b] = bandGains[band] + t * (bandGains[band + 1] - bandGains[band]);
    }
}

} // namespace headset::denoiser
