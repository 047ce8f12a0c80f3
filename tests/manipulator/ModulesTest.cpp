#include "EchoDelay.h"
#include "RingModulator.h"
#include "RoomReverb.h"
#include "SignalTools.h"
#include "ToneShaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace headset::manipulator {
namespace {

constexpr double kRate = 48000.0;

std::vector<float> sine(double frequency, int count, float amplitude = 0.5f) {
    std::vector<float> x(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        x[static_cast<std::size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * i / kRate));
    return x;
}

// Level (dB) of a sine at `frequency` in x, by a single-bin DFT over whole cycles.
double levelDb(const std::vector<float>& x, int start, double frequency) {
    const int count = static_cast<int>(x.size()) - start;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < count; ++i) {
        const double w = 2.0 * std::numbers::pi * frequency * i / kRate;
        re += x[static_cast<std::size_t>(start + i)] * std::cos(w);
        im += x[static_cast<std::size_t>(start + i)] * std::sin(w);
    }
    return 20.0 * std::log10(2.0 * std::sqrt(re * re + im * im) / count + 1e-12);
}

struct ToneCase {
    const char* what;
    float highPassHz, lowPassHz, lowShelfDb, highShelfDb;
    double probeHz;
    double expectedDb;
    double toleranceDb;
    bool twice = false; // the band edges again (limitBandAgain), as the voice runs them
};

// Known points of the filters: a 4th-order Butterworth is -3 dB at its cutoff
// and 10 log10(1 + W^8) dB down at prototype frequency W; the bilinear
// transform maps 6.8 kHz at 48 kHz to W = tan(pi 6800/48000) / tan(pi 3400/48000)
// = 2.107 for a 3.4 kHz cutoff (-25.9 dB) and leaves 150 Hz near W = 0.5
// (-24.1 dB) for 300 Hz. A shelf reaches its gain well inside its band and
// half of it (in dB) at its corner. The band edges run twice double every
// figure in dB.
const ToneCase kToneCases[] = {
    {"high-pass at cutoff", 300.0f, 20000.0f, 0.0f, 0.0f, 300.0, -3.01, 0.1},
    {"high-pass octave below", 300.0f, 20000.0f, 0.0f, 0.0f, 150.0, -24.1, 0.3},
    {"high-pass pass band", 300.0f, 20000.0f, 0.0f, 0.0f, 3000.0, 0.0, 0.05},
    {"low-pass at cutoff", 20.0f, 3400.0f, 0.0f, 0.0f, 3400.0, -3.01, 0.1},
    {"low-pass octave above", 20.0f, 3400.0f, 0.0f, 0.0f, 6800.0, -25.9, 0.1},
    {"low shelf deep inside", 20.0f, 20000.0f, 6.0f, 0.0f, 40.0, 6.0, 0.2},
    {"low shelf corner", 20.0f, 20000.0f, 6.0f, 0.0f, 250.0, 3.0, 0.2},
    {"high shelf deep inside", 20.0f, 20000.0f, 0.0f, -9.0f, 18000.0, -9.0, 0.3},
    {"all neutral", 20.0f, 20000.0f, 0.0f, 0.0f, 1000.0, 0.0, 1e-6},
    {"low-pass twice at cutoff", 20.0f, 3400.0f, 0.0f, 0.0f, 3400.0, -6.02, 0.2, true},
    {"low-pass twice octave above", 20.0f, 3400.0f, 0.0f, 0.0f, 6800.0, -51.8, 0.2, true},
    {"high-pass twice octave below", 300.0f, 20000.0f, 0.0f, 0.0f, 150.0, -48.2, 0.6, true},
    {"band twice pass band", 300.0f, 3400.0f, 0.0f, 0.0f, 1000.0, 0.0, 0.1, true},
    {"shelf alone twice", 20.0f, 20000.0f, 6.0f, 0.0f, 40.0, 6.0, 0.2, true},
};

TEST(ToneShaper, MatchesKnownFilterPoints) {
    for (const ToneCase& c : kToneCases) {
        SCOPED_TRACE(c.what);
        ToneShaper tone;
        tone.prepare(kRate);
        tone.setTargets(c.highPassHz, c.lowPassHz, c.lowShelfDb, c.highShelfDb);
        tone.settle();
        auto x = sine(c.probeHz, 48000);
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (i % ToneShaper::kSubBlock == 0) tone.updateCoefficients();
            x[i] = tone.process(x[i]);
            if (c.twice) x[i] = tone.limitBandAgain(x[i]);
        }
        EXPECT_NEAR(levelDb(x, 24000, c.probeHz) - 20.0 * std::log10(0.5), c.expectedDb, c.toleranceDb);
    }
}

// Ring modulation of a 500 Hz tone by 300 Hz leaves only 200 and 800 Hz.
TEST(RingModulator, FullMixMovesPartialsToSumAndDifference) {
    RingModulator ring;
    ring.prepare(kRate);
    ring.setTargets(300.0f, 1.0f);
    ring.settle();
    auto x = sine(500.0, 48000);
    for (float& v : x) v = ring.process(v);
    EXPECT_LT(levelDb(x, 0, 500.0), -80.0);
    EXPECT_NEAR(levelDb(x, 0, 200.0), 20.0 * std::log10(0.25), 0.1);
    EXPECT_NEAR(levelDb(x, 0, 800.0), 20.0 * std::log10(0.25), 0.1);
}

// An impulse comes back after the echo time, then again scaled by the
// feedback (and the loop's gentle low-pass).
TEST(EchoDelay, RepeatsAtTheEchoTimeWithDecayingLevel) {
    EchoDelay echo;
    echo.prepare(kRate);
    echo.setTargets(100.0f, 0.5f, 1.0f);
    echo.settle();
    std::vector<float> y(20000, 0.0f);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = echo.process(i == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(y[0], 1.0f);
    EXPECT_NEAR(y[4800], 1.0f, 1e-6f);
    double second = 0.0;
    for (int i = 9590; i < 9610; ++i) second += y[static_cast<std::size_t>(i)];
    EXPECT_NEAR(second, 0.5, 0.01);
    for (int i = 1; i < 4800; ++i) ASSERT_EQ(y[static_cast<std::size_t>(i)], 0.0f) << i;
}

// The tail decays, and faster with a smaller room.
TEST(RoomReverb, TailDecaysFasterInASmallerRoom) {
    const auto tailEnergyRatio = [](float size) {
        RoomReverb reverb;
        reverb.prepare(kRate, 0);
        reverb.setTargets(size, 0.5f, 1.0f);
        reverb.settle();
        std::vector<float> y(96000);
        for (std::size_t i = 0; i < y.size(); ++i) y[i] = reverb.process(i == 0 ? 1.0f : 0.0f) - (i == 0 ? 1.0f : 0.0f);
        return test::rms(y.data() + 48000, 24000) / test::rms(y.data() + 4800, 24000);
    };
    const double small = tailEnergyRatio(0.2f);
    const double large = tailEnergyRatio(0.9f);
    EXPECT_LT(large, 1.0);
    EXPECT_LT(small, large);
}

} // namespace
} // namespace headset::manipulator
