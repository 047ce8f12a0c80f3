#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "upmix/UpmixEngine.h"

using namespace headset;

using upmix::PositionParameters;
using upmix::UpmixEngine;

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kHop = 418;
constexpr uint32_t kDelay = 836;
constexpr float kOutputGain = 1.12202f;

using Channels = std::array<std::vector<float>, UpmixEngine::OutputChannels>;

std::unique_ptr<UpmixEngine> preparedEngine() {
    auto engine = std::make_unique<UpmixEngine>();
    engine->prepareEngine(kRate);
    return engine;
}

// Runs the whole input through the engine in calls of `slice` samples.
Channels run(UpmixEngine& engine, const std::vector<float>& left, const std::vector<float>& right,
             uint32_t slice = kHop) {
    Channels out;
    for (auto& c : out) c.assign(left.size(), std::numeric_limits<float>::quiet_NaN());
    size_t done = 0;
    while (done < left.size()) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(slice, left.size() - done));
        float* ptrs[UpmixEngine::OutputChannels];
        for (uint32_t c = 0; c < UpmixEngine::OutputChannels; ++c) ptrs[c] = out[c].data() + done;
        EXPECT_EQ(engine.processEngine(left.data() + done, right.data() + done, n, ptrs), n);
        for (uint32_t c = 0; c < UpmixEngine::OutputChannels; ++c) EXPECT_EQ(ptrs[c], out[c].data() + done + n);
        done += n;
    }
    return out;
}

std::vector<float> sine(size_t n, double frequency, double amplitude) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * i / kRate));
    return v;
}

double rms(const std::vector<float>& v, size_t from) {
    double acc = 0.0;
    for (size_t i = from; i < v.size(); ++i) acc += double(v[i]) * v[i];
    return std::sqrt(acc / double(v.size() - from));
}

TEST(UpmixEngine, SilenceInGivesSilenceOut) {
    auto engine = preparedEngine();
    const std::vector<float> zeros(10 * kHop + 123, 0.0f);
    const Channels out = run(*engine, zeros, zeros);
    for (const auto& c : out)
        for (float v : c) ASSERT_EQ(v, 0.0f);
}

TEST(UpmixEngine, FirstHopOfANewEngineIsSilent) {
    auto engine = preparedEngine();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> l(4 * kHop), r(4 * kHop);
    for (size_t i = 0; i < l.size(); ++i) l[i] = dist(rng), r[i] = dist(rng);
    const Channels out = run(*engine, l, r, 100);
    for (const auto& c : out) {
        for (uint32_t i = 0; i < kHop; ++i) ASSERT_EQ(c[i], 0.0f) << i;
        EXPECT_GT(rms(c, 2 * kHop), 0.0);
    }
}

// The low band is pure delay and filtering: its impulse response starts at
// exactly 2H samples.
TEST(UpmixEngine, LowBandLagsTheInputByTwoHops) {
    auto engine = preparedEngine();
    const uint32_t at = 1000;
    std::vector<float> l(4000, 0.0f), r(4000, 0.0f);
    l[at] = 1.0f;
    const Channels out = run(*engine, l, r, 333);
    const auto& lfe = out[UpmixEngine::LowFrequency];
    for (uint32_t i = 0; i < at + kDelay; ++i) ASSERT_EQ(lfe[i], 0.0f) << i;
    // First sample of the low pass: b0 = w0^2 / g, negated, scaled by mix and +1 dB.
    const double w0 = 2 * M_PI * 70.0, k = w0 / std::tan(M_PI * 70.0 / kRate);
    const double b0 = w0 * w0 / (k * k + 2 * w0 * k + w0 * w0);
    EXPECT_NEAR(lfe[at + kDelay], -0.8 * b0 * kOutputGain, 1e-9);
}

// The upper band goes through the spectral path: its output is the input
// delayed by 2H, so the cross-correlation of centre and input peaks there.
TEST(UpmixEngine, SpectralPathLagsTheInputByTwoHops) {
    auto engine = preparedEngine();
    std::mt19937 rng(11);
    std::normal_distribution<float> dist(0.0f, 0.3f);
    std::vector<float> x(48000);
    for (float& v : x) v = dist(rng);
    const Channels out = run(*engine, x, x);
    const auto& centre = out[UpmixEngine::Centre];
    int bestLag = -1;
    double best = 0.0;
    for (int lag = 0; lag < 2000; ++lag) {
        double acc = 0.0;
        for (size_t i = 8000; i < x.size(); ++i) acc += double(centre[i]) * x[i - lag];
        if (std::fabs(acc) > best) best = std::fabs(acc), bestLag = lag;
    }
    EXPECT_EQ(bestLag, int(kDelay));
}

TEST(UpmixEngine, SourcesLandWhereTheirLevelAndPhaseDifferencePutThem) {
    struct Case {
        const char* name;
        float leftGain, rightGain;
        UpmixEngine::OutputChannel expected;
    };
    const Case cases[] = {
        {"left only", 1.0f, 0.0f, UpmixEngine::FrontLeft},
        {"right only", 0.0f, 1.0f, UpmixEngine::FrontRight},
        {"identical", 1.0f, 1.0f, UpmixEngine::Centre},
        {"opposite phase", 1.0f, -1.0f, UpmixEngine::RearLeft},
    };
    for (const Case& c : cases) {
        auto engine = preparedEngine();
        const std::vector<float> tone = sine(24000, 1000.0, 0.5);
        std::vector<float> l(tone.size()), r(tone.size());
        for (size_t i = 0; i < tone.size(); ++i) l[i] = c.leftGain * tone[i], r[i] = c.rightGain * tone[i];
        const Channels out = run(*engine, l, r);
        std::array<double, UpmixEngine::OutputChannels> level{};
        for (uint32_t ch = 0; ch < UpmixEngine::OutputChannels; ++ch) level[ch] = rms(out[ch], 12000);
        const double loudest = *std::max_element(level.begin(), level.end());
        EXPECT_GT(level[c.expected], 0.1) << c.name;
        if (c.expected == UpmixEngine::RearLeft) { // the back is shared by the rear pair
            EXPECT_EQ(std::max(level[UpmixEngine::RearLeft], level[UpmixEngine::RearRight]), loudest);
            EXPECT_NEAR(level[UpmixEngine::RearRight], level[UpmixEngine::RearLeft], 0.02 * loudest);
            for (uint32_t ch = 0; ch < UpmixEngine::RearLeft; ++ch) EXPECT_LT(level[ch], 0.9 * loudest) << ch;
        } else {
            EXPECT_EQ(level[c.expected], loudest) << c.name;
            for (uint32_t ch = 0; ch < UpmixEngine::OutputChannels; ++ch) {
                if (ch == c.expected) continue;
                EXPECT_LT(level[ch], 0.9 * loudest) << c.name << " channel " << ch;
            }
        }
    }
}

// Bass goes to the low-frequency channel at mix x its negated level and to
// the front pair at 1 - mix. Comparing runs that differ only in the mix
// isolates the low-band path from the spectral one.
TEST(UpmixEngine, BassIsSplitBetweenLowFrequencyChannelAndFrontPair) {
    const std::vector<float> tone = sine(24000, 20.0, 0.5);
    const std::vector<float> silence(tone.size(), 0.0f);
    auto withMix = [&](float mix) {
        auto engine = preparedEngine();
        engine->setLowFrequencyMix(mix);
        return run(*engine, tone, silence);
    };
    const Channels all = withMix(1.0f), none = withMix(0.0f), standard = withMix(0.8f);

    // With the whole bass in the low-frequency channel it is the low-passed,
    // negated input, 2H late. Analog gain of the bilinear design at 20 Hz:
    const double ratio = std::tan(M_PI * 20.0 / kRate) / std::tan(M_PI * 70.0 / kRate);
    const double lowPassGain = 1.0 / (1.0 + ratio * ratio);
    const auto& lfe = all[UpmixEngine::LowFrequency];
    EXPECT_NEAR(rms(lfe, 12000), 0.5 / std::sqrt(2.0) * lowPassGain * kOutputGain, 0.01);
    double correlation = 0.0;
    for (size_t i = 12000; i < tone.size(); ++i) correlation += double(lfe[i]) * tone[i - kDelay];
    EXPECT_LT(correlation, 0.0);

    for (size_t i = 0; i < tone.size(); ++i) {
        ASSERT_NEAR(standard[UpmixEngine::LowFrequency][i], 0.8f * lfe[i], 1e-6f) << i;
        ASSERT_EQ(none[UpmixEngine::LowFrequency][i], 0.0f) << i;
        // Front left with mix 0 minus front left with mix 1 is the whole bass.
        const float bass = none[UpmixEngine::FrontLeft][i] - all[UpmixEngine::FrontLeft][i];
        ASSERT_NEAR(bass, lfe[i], 1e-5f) << i;
        ASSERT_NEAR(standard[UpmixEngine::FrontLeft][i] - all[UpmixEngine::FrontLeft][i], 0.2f * lfe[i], 1e-5f) << i;
        ASSERT_EQ(standard[UpmixEngine::FrontRight][i], all[UpmixEngine::FrontRight][i]) << i; // no bass on the right
    }
}

TEST(UpmixEngine, GainsMoveAtMostTheSlewLimitPerBlock) {
    auto engine = preparedEngine();
    EXPECT_NEAR(engine->slewLimit(), 0.130625f, 1e-6f);
    const uint32_t bins = engine->config().processedBins;
    std::mt19937 rng(5);
    std::normal_distribution<float> dist(0.0f, 0.3f);
    std::vector<float> previous(UpmixEngine::Speakers * bins, 0.0f);
    std::vector<float> l(kHop), r(kHop), out(UpmixEngine::OutputChannels * kHop);
    float largestStep = 0.0f;
    // Noise jumping between hard left, hard right, centre and back every few blocks.
    const float positions[][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (int block = 0; block < 48; ++block) {
        const auto& p = positions[(block / 3) % 4];
        for (uint32_t i = 0; i < kHop; ++i) {
            const float v = dist(rng);
            l[i] = p[0] * v;
            r[i] = p[1] * v;
        }
        float* ptrs[UpmixEngine::OutputChannels];
        for (uint32_t c = 0; c < UpmixEngine::OutputChannels; ++c) ptrs[c] = out.data() + c * kHop;
        engine->processEngine(l.data(), r.data(), kHop, ptrs); // exactly one block per call
        for (uint32_t s = 0; s < UpmixEngine::Speakers; ++s) {
            for (uint32_t k = 0; k < bins; ++k) {
                const float g = engine->speakerGain(static_cast<UpmixEngine::Speaker>(s), k);
                largestStep = std::max(largestStep, std::fabs(g - previous[s * bins + k]));
                previous[s * bins + k] = g;
            }
        }
    }
    EXPECT_LE(largestStep, 0.130625f + 1e-6f);
    EXPECT_GE(largestStep, 0.130625f - 1e-6f); // the jumps were big enough to hit the limit
}

// However the caller slices the input, the output is the same; calls longer
// than a hop are worked through in hops instead of dropping blocks.
TEST(UpmixEngine, OutputDoesNotDependOnCallSizes) {
    std::mt19937 rng(9);
    std::normal_distribution<float> dist(0.0f, 0.3f);
    std::vector<float> l(6000), r(6000);
    for (size_t i = 0; i < l.size(); ++i) l[i] = dist(rng), r[i] = 0.5f * l[i] + dist(rng);
    auto reference = preparedEngine();
    const Channels expected = run(*reference, l, r, kHop);
    for (uint32_t slice : {1u, 17u, 256u, 417u, 512u, 2 * kHop + 5, 6000u}) {
        auto engine = preparedEngine();
        const Channels got = run(*engine, l, r, slice);
        for (uint32_t c = 0; c < UpmixEngine::OutputChannels; ++c)
            ASSERT_EQ(got[c], expected[c]) << "slice " << slice << " channel " << c;
    }
}

// Other rates take other transform sizes, and above 48 kHz leave bins above
// 24 kHz unprocessed: the engine still places an identical signal in the centre.
TEST(UpmixEngine, WorksAtEveryTransformSize) {
    for (uint32_t rate : {11025u, 22050u, 44100u, 96000u, 192000u, 384000u}) {
        UpmixEngine engine;
        engine.prepareEngine(rate);
        const uint32_t h = engine.config().hop;
        std::vector<float> x(12 * h);
        for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / rate));
        const Channels out = run(engine, x, x, h);
        std::array<double, UpmixEngine::OutputChannels> level{};
        for (uint32_t c = 0; c < UpmixEngine::OutputChannels; ++c) {
            for (float v : out[c]) ASSERT_TRUE(std::isfinite(v)) << rate;
            level[c] = rms(out[c], 8 * h);
        }
        EXPECT_EQ(*std::max_element(level.begin(), level.end()), level[UpmixEngine::Centre]) << rate;
        EXPECT_GT(level[UpmixEngine::Centre], 0.3) << rate;
    }
}

TEST(UpmixEngine, PrepareSetsTheDesignDefaults) {
    auto engine = preparedEngine();
    EXPECT_EQ(engine->config().hop, kHop);
    EXPECT_EQ(engine->crossoverFrequency(), 70.0);
    EXPECT_FLOAT_EQ(engine->lowFrequencyMix(), 0.8f);
    EXPECT_NEAR(engine->ambience(), 0.178343f, 1e-5f);
    EXPECT_FLOAT_EQ(engine->positionParameters().angle, 4.0f);
    EXPECT_FLOAT_EQ(engine->positionParameters().radius, 0.3f);
    EXPECT_FLOAT_EQ(engine->positionParameters().frontSeparation, 1.0f);
}

TEST(UpmixEngine, SettersClampAndRefuseNonFiniteValues) {
    auto engine = preparedEngine();
    EXPECT_TRUE(engine->setCrossover(10.0));
    EXPECT_EQ(engine->crossoverFrequency(), 40.0);
    EXPECT_TRUE(engine->setCrossover(100000.0));
    EXPECT_EQ(engine->crossoverFrequency(), 0.45 * kRate);
    EXPECT_TRUE(engine->setCrossover(120.0));
    EXPECT_FALSE(engine->setCrossover(std::nan("")));
    EXPECT_EQ(engine->crossoverFrequency(), 120.0);

    EXPECT_TRUE(engine->setLowFrequencyMix(1.5f));
    EXPECT_EQ(engine->lowFrequencyMix(), 1.0f);
    EXPECT_TRUE(engine->setLowFrequencyMix(-2.0f));
    EXPECT_EQ(engine->lowFrequencyMix(), 0.0f);
    EXPECT_FALSE(engine->setLowFrequencyMix(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(engine->lowFrequencyMix(), 0.0f);

    engine->setPositionParameters({100.0f, -1.0f, std::nanf("")});
    engine->rebuildPositionMap();
    EXPECT_FLOAT_EQ(engine->positionParameters().angle, PositionParameters::kMaxAngle);
    EXPECT_FLOAT_EQ(engine->positionParameters().radius, -0.3f);
    EXPECT_FLOAT_EQ(engine->positionParameters().frontSeparation, 1.0f);
}

TEST(UpmixEngine, BadSampleRateIsRefusedAndTheEngineKeepsWorking) {
    UpmixEngine fresh;
    EXPECT_THROW(fresh.prepareEngine(0), std::invalid_argument);
    EXPECT_FALSE(fresh.isPrepared());
    float l = 1.0f, r = 1.0f, sink[8];
    float* ptrs[8];
    for (int c = 0; c < 8; ++c) ptrs[c] = &sink[c];
    EXPECT_EQ(fresh.processEngine(&l, &r, 1, ptrs), 0u); // not prepared: nothing written

    auto engine = preparedEngine();
    EXPECT_THROW(engine->prepareEngine(5000000), std::invalid_argument);
    EXPECT_EQ(engine->config().sampleRate, kRate);
    const std::vector<float> tone = sine(4000, 1000.0, 0.5);
    const Channels out = run(*engine, tone, tone);
    EXPECT_GT(rms(out[UpmixEngine::Centre], 2000), 0.1);
}

// A non-finite input sample is taken as silence instead of poisoning the
// recursive crossover for the rest of the run.
TEST(UpmixEngine, NonFiniteInputDoesNotPoisonTheOutput) {
    auto engine = preparedEngine();
    std::vector<float> x = sine(20000, 1000.0, 0.5);
    x[100] = std::numeric_limits<float>::quiet_NaN();
    x[101] = std::numeric_limits<float>::infinity();
    const Channels out = run(*engine, x, x);
    for (const auto& c : out)
        for (float v : c) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(rms(out[UpmixEngine::Centre], 10000), 0.1);
}

TEST(UpmixEngine, PositionMapPutsTheTellingInputsInTheirPlaces) {
    auto engine = preparedEngine();
    const auto& map = engine->positionMap();
    const uint32_t n = upmix::PositionMap::kSize;
    auto at = [&](uint32_t i, uint32_t j) { return std::pair{map.positionX()[i * n + j], map.positionY()[i * n + j]}; };
    // Left only (row 0): towards the front on the left edge.
    EXPECT_EQ(at(0, 0).second, -1.0f);
    EXPECT_GT(at(0, 0).first, 0.3f);
    // Right only mirrors it.
    EXPECT_EQ(at(n - 1, 0).second, 1.0f);
    EXPECT_FLOAT_EQ(at(n - 1, 0).first, at(0, 0).first);
    // Nearly equal levels (row 31 is a level difference of -1/63) in phase: the
    // middle of the front edge; in opposite phase: the middle of the back edge,
    // where small level differences count for more.
    EXPECT_GT(at(31, 0).first, 0.99f);
    EXPECT_LT(std::fabs(at(31, 0).second), 0.05f);
    EXPECT_LT(at(31, n - 1).first, -0.99f);
    EXPECT_LT(at(31, n - 1).second, 0.0f);
    EXPECT_GT(at(31, n - 1).second, -0.1f);
}

} // namespace
