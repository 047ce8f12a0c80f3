#pragma once

#include "FrameLayout.h"

#include <array>

namespace headset::denoiser {

// The periodogram of a frame summed into a few bands of roughly equal width
// on a hearing scale (100 Hz wide at the bottom, a few kHz at the top, to
// 20 kHz), and the log of each band's power: the input of the learned band
// gain model and the grid of its gains. The same code makes the training
// data, so the model sees in use exactly what it was trained on.
//
// Bands above the Nyquist frequency of a low sample rate hold no bins; their
// power is 0 and their log the floor.
class BandEnergies {
public:
    static constexpr int kBands = 24;
    // log10 of a band's power is at least this (far below any microphone's noise).
    static constexpr float kLogFloor = -12.0f;

    void prepare(const FrameLayout& layout);

    // power: the frame's periodogram (layout.bins() values); bandPower:
    // kBands sums.
    void sum(const float* power, float* bandPower) const;
    // log10 of each band's power, not below kLogFloor.
    void logPower(const float* power, float* bandLog) const;
    // The same from band powers already summed (in place allowed).
    static void toLog(const float* bandPower, float* bandLog);

    // Per bin, a gain interpolated between the band centres' gains (flat
    // below the first centre and above the last).
    void spread(const float* bandGains, float* binGains) const;

    int firstBin(int band) const { return first_[static_cast<size_t>(band)]; }
    int endBin(int band) const { return end_[static_cast<size_t>(band)]; } // one past the last

private:
    std::array<int, kBands> first_{};
    std::array<int, kBands> end_{};
    std::array<float, kBands> centreBin_{};
    int bins_ = 0;
};

} // namespace headset::denoiser
