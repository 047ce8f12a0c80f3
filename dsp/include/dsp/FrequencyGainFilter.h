#pragma once
// One frame of real samples into the frequency domain and back after a real,
// zero-phase gain per frequency bin: the core of a short-time spectral
// filter (the de-noiser's), on the Hartley transform instead of a complex FFT.
//
// For a real frame the Hartley values H[k] and H[N-k] hold the same
// information as the complex bin X[k] = (H[k] + H[N-k]) / 2 - i (H[k] - H[N-k]) / 2,
// so |X[k]|^2 = (H[k]^2 + H[N-k]^2) / 2, and a real gain on X[k] (and on its
// conjugate X[N-k]) is the same gain on H[k] and H[N-k]. The inverse is the
// forward transform once more; like an unnormalised complex inverse it
// returns N times the filtered frame.
//
// prepare() allocates; analyse() and synthesise() do not.
#include "dsp/HartleyTransform.h"

#include <cstdint>
#include <vector>

namespace headset::dsp {

class FrequencyGainFilter {
public:
    // Frame length 2^log2Size; throws std::invalid_argument outside the
    // transform's sizes.
    void prepare(uint32_t log2Size);

    uint32_t size() const { return transform_.size(); }
    uint32_t bins() const { return transform_.size() / 2 + 1; }

    // Transforms frame[n] * window[n], n = 0..size()-1.
    void analyse(const float* frame, const float* window);

    // |X[k]|^2 of the analysed frame for k = 0..bins()-1, X its discrete
    // Fourier transform.
    void powerSpectrum(float* power) const;

    // Scales bin k of the analysed frame by gains[k] (k = 0..bins()-1) and
    // transforms back into output().
    void synthesise(const float* gains);

    // size() samples: N times the filtered frame.
    const float* output() const { return output_.data(); }

private:
    HartleyTransform transform_;
    std::vector<float> spectrum_; // Hartley values of the analysed frame, natural order
    std::vector<float> output_;
};

} // namespace headset::dsp
