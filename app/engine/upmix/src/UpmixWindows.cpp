/*
 * Builds an analysis window, scaled by 0.5/transformSize, and a synthesis window of 2H samples.
 * Times the last 2H analysis samples, the synthesis window gives a periodic Hann of length 2H, and
 * at hop H copies of that Hann overlap-add to a constant.
 */
#include "upmix/UpmixWindows.h"

#include <cmath>

namespace headset::upmix {

void UpmixWindows::prepare(uint32_t analysisLength, uint32_t hop, uint32_t transformSize) {
    const uint32_t w = analysisLength, h = hop;
    std::vector<double> raw(w);
    // The first w - h samples follow the rising half of a Hann, and the last h follow the square
    // root of a shorter Hann's falling half.
    for (uint32_t i = 0; i < w - h; ++i)
        raw[i] = 0.5 * (1.0 - std::cos(2.0 * M_PI * (i + 1) / (2.0 * (w - h) + 2.0)));
    for (uint32_t i = w - h; i < w; ++i) {
        const uint32_t m = i - (w - h) + h;
        raw[i] = std::sqrt(0.5 * (1.0 - std::cos(2.0 * M_PI * (m + 1) / (2.0 * h + 2.0))));
    }
    analysis_.resize(w);
    const double scale = 0.5 / transformSize;
    for (uint32_t i = 0; i < w; ++i) analysis_[i] = static_cast<float>(raw[i] * scale);

    synthesis_.resize(2 * h);
    const uint32_t offset = w - 2 * h;
    for (uint32_t i = offset; i < w; ++i) {
        const double hann = 0.5 * (1.0 - std::cos(2.0 * M_PI * (i - offset) / (2.0 * h)));
        synthesis_[i - offset] = static_cast<float>(hann / raw[i]);
    }
}

} // namespace headset::upmix
