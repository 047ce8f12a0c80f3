// The peaking section's design: exact gain at the centre, unity at DC and
// Nyquist, opposite gains cancel, and the closed-form magnitude agrees with
// the transfer function evaluated directly.
#include "PeakingSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

using namespace headset;

namespace {

// One design to check: centre, Q, gain in dB and sample rate. The cases span 40 Hz to 16 kHz,
// three rates and gains of both signs, one of them 40 dB.
struct Case {
    double centreHz, q, gainDb, sampleRate;
};

const Case kCases[] = {
    {40.0, 2.0, 10.0, 44100.0},
    {1000.0, 2.0, -7.5, 48000.0},
    {16000.0, 4.0, 24.0, 44100.0},
    {14000.0, 3.0, -24.0, 96000.0},
    {63.0, 2.0, 0.5, 96000.0},
    {10000.0, 2.0, 40.0, 48000.0},
};

// Reference magnitude: evaluates (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) at z^-1 =
// e^(-j 2 pi hz / fs). It assumes the coefficients are normalised to a0 = 1 and shares no code
// with magnitudeDb.
double directMagnitudeDb(const eq2::PeakingCoefficients& c, double hz, double fs) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / fs);
    const auto h = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

// Goes through phiAt and the closed form, which is the path under test; hz = 0 and hz = fs/2 give
// the two band edges.
double magnitudeDbAt(const eq2::PeakingCoefficients& c, double hz, double fs) {
    return c.magnitudeDb(eq2::PeakingCoefficients::phiAt(hz, fs));
}

TEST(PeakingSection, MeetsItsGainAtTheCentreAndUnityAtTheEdges) {
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.centreHz << " Hz, " << k.gainDb << " dB at " << k.sampleRate);
        const auto c = eq2::PeakingCoefficients::design(eq2::PeakingShape::make(k.centreHz, k.q, k.sampleRate), k.gainDb);
        EXPECT_NEAR(magnitudeDbAt(c, k.centreHz, k.sampleRate), k.gainDb, 1e-7);
        EXPECT_NEAR(magnitudeDbAt(c, 0.0, k.sampleRate), 0.0, 1e-7);
        EXPECT_NEAR(magnitudeDbAt(c, k.sampleRate / 2, k.sampleRate), 0.0, 1e-7);
        for (double hz : {20.0, 333.0, 5000.0, 19000.0})
            EXPECT_NEAR(magnitudeDbAt(c, hz, k.sampleRate), directMagnitudeDb(c, hz, k.sampleRate), 1e-7);
    }
}

// Designs for +g and -g on one shape must have reciprocal magnitudes, so their dB values sum to
// zero at every probe frequency.
TEST(PeakingSection, OppositeGainsCancelEverywhere) {
    for (const auto& k : kCases) {
        const auto shape = eq2::PeakingShape::make(k.centreHz, k.q, k.sampleRate);
        const auto up = eq2::PeakingCoefficients::design(shape, k.gainDb);
        const auto down = eq2::PeakingCoefficients::design(shape, -k.gainDb);
        for (double hz : {30.0, k.centreHz * 0.8, k.centreHz, k.centreHz * 1.2, 20000.0})
            EXPECT_NEAR(magnitudeDbAt(up, hz, k.sampleRate) + magnitudeDbAt(down, hz, k.sampleRate), 0.0, 1e-7);
    }
}

// EXPECT_EQ, not NEAR: at 0 dB the numerator must equal the denominator bit for bit, so H(z) is
// exactly 1 and not merely close to it.
TEST(PeakingSection, ZeroGainIsExactlyFlat) {
    const auto c = eq2::PeakingCoefficients::design(eq2::PeakingShape::make(1000.0, 2.0, 48000.0), 0.0);
    EXPECT_EQ(c.b0, 1.0);
    EXPECT_EQ(c.b1, c.a1);
    EXPECT_EQ(c.b2, c.a2);
}

} // namespace
