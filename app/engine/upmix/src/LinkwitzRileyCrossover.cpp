#include "upmix/LinkwitzRileyCrossover.h"

#include <cmath>

namespace headset::upmix {

void LinkwitzRileyCrossover::design(double frequency, double sampleRate, BiquadCoefficients& lowPass,
                                    BiquadCoefficients& highPass) {
    // Analog prototypes w0^2 / (s + w0)^2 and s^2 / (s + w0)^2, with
    // s = K (1 - z^-1) / (1 + z^-1) and K chosen so that f maps onto itself.
    const double w0 = 2.0 * M_PI * frequency;
    const double k = w0 / std::tan(M_PI * frequency / sampleRate);
    const double g = k * k + 2.0 * w0 * k + w0 * w0;
    const double a1 = (2.0 * w0 * w0 - 2.0 * k * k) / g;
    const double a2 = (k * k - 2.0 * w0 * k + w0 * w0) / g;
    lowPass = {w0 * w0 / g, 2.0 * w0 * w0 / g, w0 * w0 / g, a1, a2};
    highPass = {k * k / g, -2.0 * k * k / g, k * k / g, a1, a2};
}

} // namespace headset::upmix
