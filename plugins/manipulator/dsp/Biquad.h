/*
 * Designs second-order low-pass, high-pass and shelving filters, and runs one in transposed direct
 * form II with float coefficients and state. Each design builds a Prototype holding cos(w) and
 * alpha for the frequency and forms the six raw coefficients in double. normalise then divides all
 * of them by a0, so process assumes a leading 1. setCoefficients may be called between samples
 * without clearing the state; reset zeroes the memory.
 */
#pragma once

#include <cmath>
#include <numbers>

namespace headset::manipulator {

// Second-order IIR section in transposed direct form II, with the designs of
// R. Bristow-Johnson's audio EQ cookbook. Coefficients may change between
// samples; the state carries over.
class Biquad {
public:
    struct Coefficients {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    static Coefficients lowPass(double sampleRate, double frequency, double q) {
        const Prototype p(sampleRate, frequency, q);
        // The numerator and denominator both sum to 2(1 - cos w), so the gain at DC is exactly 1.
        return p.normalise((1.0 - p.cosw) / 2.0, 1.0 - p.cosw, (1.0 - p.cosw) / 2.0, 1.0 + p.alpha,
                           -2.0 * p.cosw, 1.0 - p.alpha);
    }
    static Coefficients highPass(double sampleRate, double frequency, double q) {
        const Prototype p(sampleRate, frequency, q);
        // At Nyquist, b0 - b1 + b2 and a0 - a1 + a2 both equal 2(1 + cos w), so the gain there is
        // exactly 1.
        return p.normalise((1.0 + p.cosw) / 2.0, -(1.0 + p.cosw), (1.0 + p.cosw) / 2.0, 1.0 + p.alpha,
                           -2.0 * p.cosw, 1.0 - p.alpha);
    }
    // Shelf slope S = 1 (steepest without overshoot).
    static Coefficients lowShelf(double sampleRate, double frequency, double gainDb) {
        // a is the square root of the linear gain; +12 dB gives a of about 2.
        const double a = std::pow(10.0, gainDb / 40.0);
        const Prototype p(sampleRate, frequency, shelfQ(a));
        const double k = 2.0 * std::sqrt(a) * p.alpha;
        // At z = 1 the numerator and denominator reduce to 4a^2(1 - cos w) and 4(1 - cos w), so
        // the DC gain is a^2, the full gainDb. At 0 dB (a = 1) the b and a coefficients are equal.
        return p.normalise(a * ((a + 1) - (a - 1) * p.cosw + k), 2 * a * ((a - 1) - (a + 1) * p.cosw),
                           a * ((a + 1) - (a - 1) * p.cosw - k), (a + 1) + (a - 1) * p.cosw + k,
                           -2 * ((a - 1) + (a + 1) * p.cosw), (a + 1) + (a - 1) * p.cosw - k);
    }
    static Coefficients highShelf(double sampleRate, double frequency, double gainDb) {
        const double a = std::pow(10.0, gainDb / 40.0);
        const Prototype p(sampleRate, frequency, shelfQ(a));
        const double k = 2.0 * std::sqrt(a) * p.alpha;
        // This mirrors the low shelf: at z = -1 the ratio is 4a^2(1 + cos w) / 4(1 + cos w), so
        // the gain at Nyquist is a^2.
        return p.normalise(a * ((a + 1) + (a - 1) * p.cosw + k), -2 * a * ((a - 1) + (a + 1) * p.cosw),
                           a * ((a + 1) + (a - 1) * p.cosw - k), (a + 1) - (a - 1) * p.cosw + k,
                           2 * ((a - 1) - (a + 1) * p.cosw), (a + 1) - (a - 1) * p.cosw - k);
    }

    void setCoefficients(const Coefficients& c) { c_ = c; }
    void reset() { s1_ = s2_ = 0.0f; }
    // The output is computed first, then both state terms are updated from it. New coefficients
    // take effect on the next sample while the state carries over.
    float process(float x) {
        const float y = c_.b0 * x + s1_;
        s1_ = c_.b1 * x - c_.a1 * y + s2_;
        s2_ = c_.b2 * x - c_.a2 * y;
        return y;
    }

private:
    struct Prototype {
        Prototype(double sampleRate, double frequency, double q) {
            const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
            cosw = std::cos(w);
            alpha = std::sin(w) / (2.0 * q);
        }
        // Division happens in double before the cast to float; after it, a0 is implicitly 1.
        Coefficients normalise(double b0, double b1, double b2, double a0, double a1, double a2) const {
            return {static_cast<float>(b0 / a0), static_cast<float>(b1 / a0), static_cast<float>(b2 / a0),
                    static_cast<float>(a1 / a0), static_cast<float>(a2 / a0)};
        }
        double cosw = 1.0;
        double alpha = 0.0;
    };
    // Shelf slope 1 makes the cookbook's alpha that of Q = 1/sqrt(2) for every gain.
    static double shelfQ(double) { return std::numbers::sqrt2 / 2.0; }

    // Defaults to b0 = 1 with every other coefficient 0, so a Biquad whose coefficients were never
    // set passes its input unchanged.
    Coefficients c_;
    float s1_ = 0.0f;
    float s2_ = 0.0f;
};

} // namespace headset::manipulator
