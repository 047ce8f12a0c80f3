#include "PeakingSection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace headset::eq2 {

PeakingShape PeakingShape::make(double centreHz, double q, double sampleRate) {
    // The bilinear transform squeezes a section's bandwidth more the closer
    // its centre lies to Nyquist. Converting Q to a bandwidth in octaves and
    // widening it by w0 / sin(w0) undoes that, so a band keeps its shape (in
    // octaves) at every sample rate; at low centres the factor is 1.
    const double w0 = 2.0 * std::numbers::pi * centreHz / sampleRate;
    const double octaves = 2.0 / std::log(2.0) * std::asinh(1.0 / (2.0 * q));
    return {std::cos(w0), std::sin(w0) * std::sinh(std::log(2.0) / 2.0 * octaves * w0 / std::sin(w0))};
}

PeakingCoefficients PeakingCoefficients::design(const PeakingShape& shape, double gainDb) {
    const double a = std::pow(10.0, gainDb / 40.0); // square root of the linear centre gain
    const double a0 = 1.0 + shape.alpha / a;
    PeakingCoefficients c;
    c.b0 = (1.0 + shape.alpha * a) / a0;
    c.b1 = -2.0 * shape.cosW0 / a0;
    c.b2 = (1.0 - shape.alpha * a) / a0;
    c.a1 = c.b1;
    c.a2 = (1.0 - shape.alpha / a) / a0;
    return c;
}

double PeakingCoefficients::magnitudeDb(double phi) const {
    // |B(e^jw)|^2 = (b0 + b1 + b2)^2 - 4 (b0 b1 + b1 b2 + 4 b0 b2) phi + 16 b0 b2 phi^2,
    // and the same for A with a0 = 1.
    const double bSum = b0 + b1 + b2;
    const double aSum = 1.0 + a1 + a2;
    const double num = bSum * bSum - 4.0 * (b0 * b1 + b1 * b2 + 4.0 * b0 * b2) * phi + 16.0 * b0 * b2 * phi * phi;
    const double den = aSum * aSum - 4.0 * (a1 + a1 * a2 + 4.0 * a2) * phi + 16.0 * a2 * phi * phi;
    return 10.0 * std::log10(std::max(num, 1e-300) / std::max(den, 1e-300));
}

double PeakingCoefficients::phiAt(double hz, double sampleRate) {
    const double s = std::sin(std::numbers::pi * hz / sampleRate);
    return s * s;
}

} // namespace headset::eq2
