// The running equaliser: measured gains of real signals, the bit-exact null,
// click-free changes, and in-place processing of one or two channels.
#include "GraphicEq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using headset::eq2::GraphicEq;
using headset::eq2::kBands;
using headset::eq2::kNumBands;

std::vector<float> sine(double hz, double rate, int n, double amplitude = 0.25) {
    std::vector<float> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return s;
}

std::vector<float> noise(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> s(static_cast<std::size_t>(n));
    for (auto& x : s)
        x = d(rng);
    return s;
}

void processMono(GraphicEq& eq, std::vector<float>& samples, int blockSize = 256) {
    for (std::size_t at = 0; at < samples.size(); at += static_cast<std::size_t>(blockSize)) {
        float* channel = samples.data() + at;
        eq.process(&channel, 1, static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blockSize), samples.size() - at)));
    }
}

double rms(const std::vector<float>& s, std::size_t from) {
    double sum = 0.0;
    for (std::size_t i = from; i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(s.size() - from));
}

// Gain in dB the equaliser applies to a steady sine at `hz`, measured on the
// second half of a one-second run (well after the glide and the filters'
// transients).
double measuredGainDb(GraphicEq& eq, double hz, double rate) {
    eq.reset();
    auto in = sine(hz, rate, static_cast<int>(rate));
    auto out = in;
    processMono(eq, out);
    return 20.0 * std::log10(rms(out, out.size() / 2) / rms(in, in.size() / 2));
}

TEST(GraphicEq, MeasuredGainsAtTheCentresFollowTheSliders) {
    const double settings[][kNumBands] = {
        {10, -10, 10, -10, 10, -10, 10, -10, 10, -10, 10, -10, 10, -10, 10},
        {3, 6, 9, 6, 3, 0, -3, -6, -9, -6, -3, 0, 4, 8, -8},
        {-24, -20, -14, -6, 2, 10, 18, 24, 18, 10, 0, -10, -20, -24, -24},
    };
    for (double rate : {44100.0, 96000.0}) {
        for (const auto& setting : settings) {
            GraphicEq eq;
            eq.prepare(rate);
            for (std::size_t b = 0; b < kNumBands; ++b)
                eq.setBandGainDb(b, setting[b]);
            for (std::size_t b = 0; b < kNumBands; ++b)
                EXPECT_NEAR(measuredGainDb(eq, kBands[b].centreHz, rate), setting[b], 0.1)
                    << kBands[b].centreHz << " Hz at " << rate;
        }
    }
}

TEST(GraphicEq, FlatSettingIsABitExactNull) {
    GraphicEq eq;
    eq.prepare(48000.0);
    const auto in = noise(48000, 7);

    auto out = in;
    processMono(eq, out);
    EXPECT_EQ(out, in) << "fresh equaliser";

    // Away and back: once the glide back to 0 dB has ended, the null is exact again.
    eq.setBandGainDb(4, 12.0);
    eq.setBandGainDb(13, -9.0);
    auto scratch = noise(24000, 8);
    processMono(eq, scratch);
    eq.setBandGainDb(4, 0.0);
    eq.setBandGainDb(13, 0.0);
    scratch = noise(4800, 9); // 100 ms: longer than the glide
    processMono(eq, scratch);
    for (double s : eq.sectionGainsDb())
        EXPECT_EQ(s, 0.0);
    out = in;
    processMono(eq, out);
    EXPECT_EQ(out, in) << "after returning to flat";
}

// A slider jump must not step the output: while the equaliser glides to the
// new setting, the largest sample-to-sample change of a steady sine stays
// close to what the sine itself has at the higher of the two levels.
TEST(GraphicEq, SliderJumpsAreClickFree) {
    struct Jump {
        std::size_t band;
        double fromDb, toDb, sineHz;
    };
    const Jump jumps[] = {
        {7, 0.0, 10.0, 1000.0},
        {7, 10.0, -10.0, 1000.0},
        {0, -24.0, 24.0, 40.0},
        {14, 24.0, -24.0, 16000.0},
        {10, 0.0, 24.0, 3000.0},
    };
    const double rate = 48000.0;
    for (const auto& j : jumps) {
        SCOPED_TRACE(testing::Message() << "band " << j.band << ": " << j.fromDb << " -> " << j.toDb << " dB");
        GraphicEq eq;
        eq.setBandGainDb(j.band, j.fromDb);
        eq.prepare(rate);
        auto signal = sine(j.sineHz, rate, 48000, 0.01);
        std::vector<float> before(signal.begin(), signal.begin() + 24000);
        std::vector<float> after(signal.begin() + 24000, signal.end());
        processMono(eq, before);
        eq.setBandGainDb(j.band, j.toDb);
        processMono(eq, after);

        auto maxStep = [](const std::vector<float>& s, std::size_t from, std::size_t to) {
            double m = 0.0;
            for (std::size_t i = from + 1; i < to; ++i)
                m = std::max(m, double(std::abs(s[i] - s[i - 1])));
            return m;
        };
        const double steadyBefore = maxStep(before, 12000, before.size());
        const double steadyAfter = maxStep(after, 12000, after.size());
        const double transition = std::max(maxStep(after, 0, 4800), double(std::abs(after[0] - before.back())));
        EXPECT_LE(transition, 1.1 * std::max(steadyBefore, steadyAfter));
    }
}

TEST(GraphicEq, ProcessesOneOrTwoChannelsInPlace) {
    GraphicEq stereo, mono;
    for (auto* eq : {&stereo, &mono}) {
        eq->prepare(44100.0);
        eq->setBandGainDb(2, 9.0);
        eq->setBandGainDb(12, -6.0);
    }
    const auto in = noise(4410, 3);
    auto left = in, right = in, alone = in, extra = in;
    for (std::size_t at = 0; at < in.size(); at += 441) {
        float* both[] = {left.data() + at, right.data() + at, extra.data() + at};
        stereo.process(both, 3, 441);
        float* one = alone.data() + at;
        mono.process(&one, 1, 441);
    }
    EXPECT_NE(left, in);
    EXPECT_EQ(left, right);
    EXPECT_EQ(left, alone);
    EXPECT_EQ(extra, in) << "a third channel is left alone";
}

TEST(GraphicEq, SliderValuesAreClampedAndNaNIsIgnored) {
    GraphicEq eq;
    eq.setBandGainDb(0, 40.0);
    eq.setBandGainDb(1, -40.0);
    eq.setBandGainDb(2, 5.0);
    eq.setBandGainDb(2, std::nan(""));
    eq.setBandGainDb(kNumBands, 5.0); // no such band: ignored
    EXPECT_EQ(eq.bandGainDb(0), 24.0);
    EXPECT_EQ(eq.bandGainDb(1), -24.0);
    EXPECT_EQ(eq.bandGainDb(2), 5.0);
}

} // namespace
