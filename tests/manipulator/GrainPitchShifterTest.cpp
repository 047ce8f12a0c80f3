/*
 * Checks GrainPitchShifter by running synthetic vowels through it one sample at a time with
 * shift(), then measuring f0, harmonic centroid or energy centroid with the SignalTools helpers.
 * Parameterised cases check pitch accuracy across sample rates, fundamentals and semitone steps.
 * Other tests check that a formant shift scales the spectral envelope while f0 stays put, and that
 * pitch and formant act independently. The latency test holds latencySamples to two measures: the
 * neutral path's exact delay and the mean delay of shifted output.
 */
#include "GrainPitchShifter.h"
#include "SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace headset::manipulator {
namespace {

using test::cents;
using test::estimateF0;
using test::synthVowel;

// Each call uses a new shifter, so no state passes between cases. reset() after setTargets makes
// processing start at the targets. The output has the same length and indexing as the input, so a
// delay reads directly as an index offset.
std::vector<float> shift(const std::vector<float>& input, double sampleRate, float pitch, float formant) {
    GrainPitchShifter shifter;
    shifter.prepare(sampleRate);
    shifter.setTargets(pitch, formant);
    shifter.reset(); // start at the targets, no glide
    std::vector<float> out(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) out[i] = shifter.process(input[i]);
    return out;
}

struct PitchCase {
    double sampleRate;
    double f0;
    int semitones;
};

class PitchAccuracy : public ::testing::TestWithParam<PitchCase> {};

// The output f0 over a steady second of a sustained vowel is within 5 cents of
// the request.
TEST_P(PitchAccuracy, SustainedVowelLandsWithinFiveCents) {
    const PitchCase c = GetParam();
    const auto input = synthVowel(c.sampleRate, c.f0, 2.0);
    const auto output = shift(input, c.sampleRate, static_cast<float>(c.semitones), 0.0f);
    // The requested f0 is f0 * 2^(semitones / 12); for example, 220 Hz up 12 gives 440 Hz.
    const double expected = c.f0 * std::exp2(c.semitones / 12.0);
    // The one-second window starts at 0.8 s, skipping the onset, and ends at 1.8 s, inside the 2 s
    // input.
    const int start = static_cast<int>(0.8 * c.sampleRate);
    const double measured = estimateF0(output.data() + start, static_cast<int>(c.sampleRate), c.sampleRate, expected);
    EXPECT_NEAR(cents(measured, expected), 0.0, 5.0) << "measured " << measured << " Hz, expected " << expected;
}

// Two fundamentals times 13 steps (-12 to 12 by 2) give 26 cases at 48 kHz. Two more rates with 4
// steps each add 8, for 34 in all.
std::vector<PitchCase> pitchCases() {
    std::vector<PitchCase> cases;
    for (double f0 : {110.0, 220.0})
        for (int st = -12; st <= 12; st += 2) cases.push_back({48000.0, f0, st});
    for (double rate : {44100.0, 96000.0})
        for (int st : {-12, -5, 7, 12}) cases.push_back({rate, 150.0, st});
    return cases;
}

// Names such as rate48000_f0_110_down12. A zero shift is named up0.
INSTANTIATE_TEST_SUITE_P(Semitones, PitchAccuracy, ::testing::ValuesIn(pitchCases()),
                         [](const ::testing::TestParamInfo<PitchCase>& info) {
                             const PitchCase& c = info.param;
                             return "rate" + std::to_string(static_cast<int>(c.sampleRate)) + "_f0_" +
                                    std::to_string(static_cast<int>(c.f0)) + "_" + (c.semitones < 0 ? "down" : "up") +
                                    std::to_string(std::abs(c.semitones));
                         });

// Formant shift moves the spectral envelope the requested way and leaves f0 alone.
TEST(GrainPitchShifterFormant, MovesEnvelopeNotPitch) {
    const double rate = 48000.0;
    const double f0 = 140.0;
    const auto input = synthVowel(rate, f0, 2.0);
    const int start = static_cast<int>(0.8 * rate);
    const int length = static_cast<int>(rate);
    const double inputCentroid = test::harmonicCentroid(input.data() + start, length, rate, f0, 4500.0);
    for (float formant : {-5.0f, 5.0f}) {
        SCOPED_TRACE(formant);
        const auto output = shift(input, rate, 0.0f, formant);
        const double measuredF0 = estimateF0(output.data() + start, length, rate, f0);
        EXPECT_NEAR(cents(measuredF0, f0), 0.0, 5.0);
        // 2^(±5/12) is about 1.335 or 0.749. An exponent of 1 means the centroid moved by exactly
        // that factor; 0.6 to 1.4 is the tolerance.
        const double factor = std::exp2(formant / 12.0);
        const double centroidRatio =
            test::harmonicCentroid(output.data() + start, length, rate, f0, 4500.0) / inputCentroid;
        // The envelope scales by about the formant factor (1.33 or 0.75).
        const double exponent = std::log(centroidRatio) / std::log(factor);
        EXPECT_GT(exponent, 0.6) << centroidRatio;
        EXPECT_LT(exponent, 1.4) << centroidRatio;
    }
}

// Pitch and formant together: f0 follows the pitch only.
TEST(GrainPitchShifterFormant, PitchAndFormantAreIndependent) {
    const double rate = 48000.0;
    const auto input = synthVowel(rate, 200.0, 2.0);
    const auto output = shift(input, rate, -5.0f, 4.0f);
    const double expected = 200.0 * std::exp2(-5.0 / 12.0);
    // The window starts at 38400 samples (0.8 s at 48 kHz) and lasts 48000 samples (1 s).
    const double measured = estimateF0(output.data() + 38400, 48000, rate, expected);
    EXPECT_NEAR(cents(measured, expected), 0.0, 5.0);
}

// The reported latency is the delay of the neutral path exactly, and the mean
// delay of the shifted voice: the energy centre of a smooth tone burst moves
// by the reported latency, within 1 ms.
TEST(GrainPitchShifterLatency, ReportedEqualsMeasured) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        GrainPitchShifter probe;
        probe.prepare(rate);
        const int latency = probe.latencySamples();
        EXPECT_LT(latency, 0.020 * rate);

        // An impulse at sample 100 in a 100 ms buffer. The neutral path must give exactly 1.0 at
        // 100 + latency and exact zeros everywhere else, so it is a bit-exact delay.
        std::vector<float> impulse(static_cast<std::size_t>(rate / 10), 0.0f);
        impulse[100] = 1.0f;
        const auto neutral = shift(impulse, rate, 0.0f, 0.0f);
        for (std::size_t i = 0; i < neutral.size(); ++i)
            ASSERT_EQ(neutral[i], i == static_cast<std::size_t>(100 + latency) ? 1.0f : 0.0f) << i;

        auto burst = synthVowel(rate, 180.0, 1.0);
        for (std::size_t i = 0; i < burst.size(); ++i)
            burst[i] *= static_cast<float>(std::pow(std::sin(3.14159265 * static_cast<double>(i) / burst.size()), 2.0));
        burst.resize(burst.size() + static_cast<std::size_t>(rate / 10), 0.0f);
        const double inputCentre = test::energyCentroid(burst.data(), static_cast<int>(burst.size()));
        for (float pitch : {-7.0f, 4.0f, 12.0f}) {
            SCOPED_TRACE(pitch);
            const auto out = shift(burst, rate, pitch, 0.0f);
            const double delay = test::energyCentroid(out.data(), static_cast<int>(out.size())) - inputCentre;
            // The 1 ms tolerance is 0.001 * rate samples, for example 48 at 48 kHz.
            EXPECT_NEAR(delay, latency, 0.001 * rate);
        }
    }
}

} // namespace
} // namespace headset::manipulator
