/*
 * Precomputes the factor exp(E1(v) / 2) on a logarithmic grid of v, once per process. Each
 * LsaGainTable holds a pointer into that shared table.
 */
#include "LsaGainTable.h"

#include <array>
#include <cmath>
#include <numbers>

namespace headset::denoiser {

namespace {

// Exponential integral E1(x) for x > 0: power series below 1, continued
// fraction (modified Lentz) above.
double exponentialIntegral(double x) {
    // Uses the series E1(x) = -gamma - ln x - sum (-x)^k / (k k!): term holds (-x)^k / k!, and it
    // is divided once more by k when added.
    if (x < 1.0) {
        double sum = 0.0;
        double term = 1.0;
        for (int k = 1; k < 60; ++k) {
            term *= -x / k;
            sum -= term / k;
            if (std::fabs(term) < 1e-18)
                break;
        }
        return -std::numbers::egamma - std::log(x) + sum;
    }
    // Continued fraction with partial numerators -i^2 and denominators x + 1, x + 3, ...; it stops
    // when a step changes the result by less than 1e-15.
    double b = x + 1.0;
    double c = 1e300;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i < 200; ++i) {
        const double a = -static_cast<double>(i) * i;
        b += 2.0;
        d = 1.0 / (a * d + b);
        c = b + a / c;
        const double delta = c * d;
        h *= delta;
        if (std::fabs(delta - 1.0) < 1e-15)
            break;
    }
    return h * std::exp(-x);
}

using Table = std::array<float, LsaGainTable::kEntries + 1>;

const Table& table() {
    // Built on first use; a function-local static is initialised exactly once, even when the first
    // calls are concurrent.
    static const Table values = [] {
        Table t{};
        for (int i = 0; i < LsaGainTable::kEntries; ++i) {
            // Entry i belongs to v = 2^(kMinLog2 + i / kStepsPerOctave).
            const double log2v = LsaGainTable::kMinLog2 + static_cast<double>(i) / LsaGainTable::kStepsPerOctave;
            t[static_cast<size_t>(i)] = static_cast<float>(LsaGainTable::exactFactor(std::exp2(log2v)));
        }
        t[LsaGainTable::kEntries] = t[LsaGainTable::kEntries - 1]; // guard for interpolation
        return t;
    }();
    return values;
}

} // namespace

double LsaGainTable::exactFactor(double v) {
    // For large v, E1 tends to 0, so the factor approaches 1.
    return std::exp(0.5 * exponentialIntegral(v));
}

LsaGainTable::LsaGainTable()
    : entries_(table().data()) {
}

} // namespace headset::denoiser
