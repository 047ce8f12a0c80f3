/*
 * Both transforms run in place on the same HartleyTransform. analyse() writes the windowed frame
 * straight into bit-reversed slots of spectrum_. powerSpectrum() and synthesise() then read those
 * natural-order Hartley values. prepare() must come first because it sizes both buffers.
 */
#include "dsp/FrequencyGainFilter.h"

namespace headset::dsp {

void FrequencyGainFilter::prepare(uint32_t log2Size) {
    transform_.prepare(log2Size);
    spectrum_.assign(transform_.size(), 0.0f);
    output_.assign(transform_.size(), 0.0f);
}

void FrequencyGainFilter::analyse(const float* frame, const float* window) {
    const uint32_t n = transform_.size();
    const uint32_t* rev = transform_.bitReversal();
    for (uint32_t i = 0; i < n; ++i) spectrum_[rev[i]] = frame[i] * window[i];
    transform_.transform(spectrum_.data());
}

void FrequencyGainFilter::powerSpectrum(float* power) const {
    const uint32_t n = transform_.size();
    const float* h = spectrum_.data();
    power[0] = h[0] * h[0];
    // Bins 0 and N/2 are their own mirror, so each squares one value; e.g. N = 8, bin 3 combines
    // h[3] and h[5].
    for (uint32_t k = 1; k < n / 2; ++k) power[k] = 0.5f * (h[k] * h[k] + h[n - k] * h[n - k]);
    power[n / 2] = h[n / 2] * h[n / 2];
}

void FrequencyGainFilter::synthesise(const float* gains) {
    const uint32_t n = transform_.size();
    const uint32_t* rev = transform_.bitReversal();
    const float* h = spectrum_.data();
    float* out = output_.data();
    // Storing at rev[k] leaves output_ in the bit-reversed order the transform needs; k and N-k
    // share gains[k] so the frame stays real.
    out[rev[0]] = gains[0] * h[0];
    for (uint32_t k = 1; k < n / 2; ++k) {
        out[rev[k]] = gains[k] * h[k];
        out[rev[n - k]] = gains[k] * h[n - k];
    }
    out[rev[n / 2]] = gains[n / 2] * h[n / 2];
    transform_.transform(out);
}

} // namespace headset::dsp
