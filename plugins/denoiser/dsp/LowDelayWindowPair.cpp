#include "LowDelayWindowPair.h"

#include <cmath>
#include <numbers>

namespace headset::denoiser {

namespace {
// Periodic Hann window of length `length`, sample n.
double hann(int n, int length) {
    return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / length);
}
} // namespace

void LowDelayWindowPair::build(const FrameLayout& layout) {
    const int k = layout.fftSize;
    const int m = layout.synthesisHalf;
    const int longLength = 2 * (k - m);
    const int shortLength = 2 * m;
    // Overlap-add of Hann(2M) products at hop M sums to 1; the inverse FFT is
    // unnormalised and gains K.
    const double outputScale = 1.0 / k;

    analysis_.assign(static_cast<size_t>(k), 0.0f);
    for (int n = 0; n < k - m; ++n)
        analysis_[static_cast<size_t>(n)] = static_cast<float>(std::sqrt(hann(n, longLength)));
    for (int n = k - m; n < k; ++n)
        analysis_[static_cast<size_t>(n)] = static_cast<float>(std::sqrt(hann(n - (k - 2 * m), shortLength)));

    synthesisTail_.assign(static_cast<size_t>(2 * m), 0.0f);
    for (int i = 0; i < 2 * m; ++i) {
        const int n = k - 2 * m + i;
        double value;
        if (n < k - m)
            value = n == 0 ? 0.0 : hann(i, shortLength) / std::sqrt(hann(n, longLength));
        else
            value = std::sqrt(hann(i, shortLength));
        synthesisTail_[static_cast<size_t>(i)] = static_cast<float>(value * outputScale);
    }
}

} // namespace headset::denoiser
