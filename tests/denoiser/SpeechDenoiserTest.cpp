#include "DenoiserTestSignals.h"
#include "SpeechDenoiser.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <string>
#include <memory>
#include <utility>

namespace headset::denoiser {
namespace {

using namespace testing;

constexpr double kRate = 48000.0;

std::unique_ptr<SpeechDenoiser> prepared(double rate = kRate, float threshold = 0.4f, float strength = 0.4f) {
    auto d = std::make_unique<SpeechDenoiser>();
    EXPECT_TRUE(d->prepare(rate));
    d->parameters().set(kThreshold, threshold);
    d->parameters().set(kStrength, strength);
    return d;
}

// ---- Filter bank: latency and transparency -------------------------------

class TransparencyAtRate : public ::testing::TestWithParam<double> {};

TEST_P(TransparencyAtRate, StrengthZeroIsTheInputDelayedByTheReportedLatency) {
    const double rate = GetParam();
    const auto dOwner = prepared(rate, 1.0f, 0.0f);
    SpeechDenoiser& d = *dOwner;
    const int latency = d.latencySamples();
    EXPECT_LE(latency / rate, 0.010) << "latency above 10 ms";

    const auto input = sum(whiteNoise(static_cast<size_t>(rate), 0.1f), sine(static_cast<size_t>(rate), 440.0, rate, 0.3f));
    // The learned band gains are held at the floor too: strength 0 stays transparent.
    for (bool learned : {false, true}) {
        SCOPED_TRACE(learned ? "learned gains" : "classical gains");
        d.reset();
        d.parameters().setLearnedGains(learned);
        const auto output = processMono(d, input, 512);
        for (int n = 0; n < latency; ++n)
            ASSERT_NEAR(output[static_cast<size_t>(n)], 0.0f, 1e-6f) << n;
        double worst = 0.0;
        for (size_t n = static_cast<size_t>(latency); n < input.size(); ++n)
            worst = std::max(worst, std::fabs(double(output[n]) - input[n - static_cast<size_t>(latency)]));
        EXPECT_LT(worst, 1e-5);
    }
}

TEST_P(TransparencyAtRate, MeasuredImpulseDelayEqualsReportedLatency) {
    const double rate = GetParam();
    const auto dOwner = prepared(rate);
    SpeechDenoiser& d = *dOwner;
    d.parameters().set(kBypass, 1.0f);
    std::vector<float> impulse(static_cast<size_t>(rate / 10), 0.0f);
    impulse[100] = 1.0f;
    const auto output = processMono(d, impulse, 64);
    const auto peak = std::max_element(output.begin(), output.end(),
                                       [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_EQ(peak - output.begin() - 100, d.latencySamples());
    EXPECT_NEAR(*peak, 1.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Rates, TransparencyAtRate, ::testing::Values(44100.0, 48000.0, 96000.0));

struct DelayedInputCase {
    const char* what;
    std::vector<std::pair<int, float>> settings;
    double gainDb; // of the delayed input
};

class DelayedInput : public ::testing::TestWithParam<DelayedInputCase> {};

TEST_P(DelayedInput, SettingsThatRemoveNothingGiveTheDelayedInputTimesTheirGain) {
    const auto& c = GetParam();
    const auto dOwner = prepared(kRate, 1.0f, 1.0f);
    SpeechDenoiser& d = *dOwner;
    for (const auto& [index, value] : c.settings)
        d.parameters().set(index, value);
    const auto input = whiteNoise(24000, 0.05f);
    const auto output = processMono(d, input, 480);
    const size_t latency = static_cast<size_t>(d.latencySamples());
    const double gain = std::pow(10.0, c.gainDb / 20.0);
    double worst = 0.0;
    for (size_t n = latency; n < input.size(); ++n)
        worst = std::max(worst, std::fabs(output[n] - gain * input[n - latency]));
    EXPECT_LT(worst, 2e-5) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DelayedInput,
    ::testing::Values(DelayedInputCase{"bypass", {{kBypass, 1.0f}}, 0.0},
                      DelayedInputCase{"dry mix", {{kMix, 0.0f}}, 0.0},
                      DelayedInputCase{"dry mix, +12 dB", {{kMix, 0.0f}, {kOutputGain, 1.0f}}, 12.0},
                      DelayedInputCase{"strength 0, -12 dB", {{kStrength, 0.0f}, {kOutputGain, 0.0f}}, -12.0}));

TEST(SpeechDenoiser, FrozenNoiseProfileIgnoresALouderNoise) {
    // Talking throughout, so that the frame is never a pause; the noise gets
    // 10 dB louder after 3 s.
    const size_t second = 48000;
    auto noise = whiteNoise(10 * second, 0.005f);
    for (size_t n = 3 * second; n < noise.size(); ++n)
        noise[n] *= 3.16f;
    const auto speech = continuousSpeech(10 * second, kRate, 0.05f);
    auto run = [&](bool freeze, float noiseSign) {
        std::vector<float> input(speech);
        for (size_t n = 0; n < input.size(); ++n)
            input[n] += noiseSign * noise[n];
        const auto dOwner = prepared();
        SpeechDenoiser& d = *dOwner;
        auto output = processMono(d, std::vector<float>(input.begin(), input.begin() + 3 * second), 512);
        d.parameters().set(kFreezeNoise, freeze ? 1.0f : 0.0f);
        const auto rest = processMono(d, std::vector<float>(input.begin() + 3 * second, input.end()), 512);
        output.insert(output.end(), rest.begin(), rest.end());
        return output;
    };
    // The noise that comes out: half the difference of the runs with the
    // noise added and subtracted (the gains hardly differ between them).
    auto noiseOut = [&](bool freeze) {
        const auto plus = run(freeze, 1.0f);
        const auto minus = run(freeze, -1.0f);
        std::vector<float> difference(plus.size());
        for (size_t n = 0; n < plus.size(); ++n)
            difference[n] = 0.5f * (plus[n] - minus[n]);
        return rms(difference, 9 * second, 10 * second);
    };
    // Unfrozen, the estimate has caught up within 3 s (see LouderNoise); frozen
    // it still takes the louder noise as speech and lets it through.
    EXPECT_GT(db(noiseOut(true) / noiseOut(false)), 3.0);
}

TEST(SpeechDenoiser, OutputIsTheSameForEveryBlockSize) {
    const auto input = sum(whiteNoise(48000, 0.05f), sine(48000, 300.0, kRate, 0.2f));
    const auto referenceOwner = prepared(kRate, 0.6f, 0.6f);
    SpeechDenoiser& reference = *referenceOwner;
    const auto expected = processMono(reference, input, 1);
    for (size_t block : {7u, 480u, 512u, 4096u}) {
        const auto dOwner = prepared(kRate, 0.6f, 0.6f);
        SpeechDenoiser& d = *dOwner;
        EXPECT_EQ(processMono(d, input, block), expected) << "block " << block;
    }
}

// ---- Known values ---------------------------------------------------------

TEST(SpeechDenoiser, DigitalSilenceStaysSilent) {
    const auto dOwner = prepared(kRate, 1.0f, 1.0f);
    SpeechDenoiser& d = *dOwner;
    const auto output = processMono(d, std::vector<float>(48000, 0.0f), 480);
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](float v) { return v == 0.0f; }));
}

struct FloorCase {
    float strength;
    double expectedDb; // the pause floor: twice the floor of -60 dB x strength
};

// Noise alone is a pause: every bin sits at the pause floor.

class StationaryNoise : public ::testing::TestWithParam<FloorCase> {};

TEST_P(StationaryNoise, IsAttenuatedByAboutTheFloor) {
    const auto [strength, expectedDb] = GetParam();
    const auto dOwner = prepared(kRate, 1.0f, strength);
    SpeechDenoiser& d = *dOwner;
    const auto input = whiteNoise(6 * 48000, 0.05f);
    const auto output = processMono(d, input, 512);
    // Last two seconds: the estimate has settled.
    const double attenuation = db(rms(output, 4 * 48000, 6 * 48000) / rms(input, 4 * 48000, 6 * 48000));
    EXPECT_NEAR(attenuation, expectedDb, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Strengths, StationaryNoise,
                         ::testing::Values(FloorCase{0.1f, -12.0}, FloorCase{0.25f, -30.0}, FloorCase{0.4f, -48.0}));

// A voice that starts after two seconds of noise keeps its level while the
// noise alone before it is well down.
TEST(SpeechDenoiser, VoiceBurstInNoiseKeepsItsLevelWhileTheNoiseDrops) {
    const auto dOwner = prepared(kRate, 0.6f, 0.6f);
    SpeechDenoiser& d = *dOwner;
    const size_t length = 3 * 48000;
    const size_t burstStart = 2 * 48000;
    const size_t burstEnd = burstStart + 48000 / 2;
    const auto noise = whiteNoise(length, 0.005f);
    auto voice = continuousSpeech(length, kRate, 0.1f);
    for (size_t n = 0; n < length; ++n)
        if (n < burstStart || n >= burstEnd)
            voice[n] = 0.0f;
    const auto output = processMono(d, sum(voice, noise), 512);

    // Least-squares gain of the delayed voice inside the burst, past its onset.
    const size_t latency = static_cast<size_t>(d.latencySamples());
    double cross = 0.0, energy = 0.0;
    for (size_t n = burstStart + 2400; n < burstEnd; ++n) {
        cross += double(output[n + latency]) * voice[n];
        energy += double(voice[n]) * voice[n];
    }
    // (Within 0.75 dB: the quiet between syllables, 20 dB down, is partly
    // taken for noise.)
    EXPECT_NEAR(db(cross / energy), 0.0, 0.75);
    EXPECT_LT(db(rms(output, burstStart - 48000, burstStart) / rms(noise, burstStart - 48000, burstStart)), -30.0);
}

// ---- Where an utterance starts: a fricative kept, a keystroke removed -----

// Steady noise with a keystroke in a pause and then an utterance that starts
// with a fricative (bright noise rising over 15 ms, 80 ms long) before its
// vowel. The speech gate must open for the fricative, although no voiced
// frame has come yet, and stay shut for the keystroke.
struct OnsetCase {
    const char* what;
    size_t from; // span judged, in samples
    size_t to;
    double atLeastDb; // output over input level in the span
    double atMostDb;
};

TEST(SpeechDenoiser, FricativeBeforeTheVowelIsKeptAndAKeystrokeIsNot) {
    const size_t second = 48000;
    const size_t click = 2 * second;
    const size_t fricative = 3 * second;
    const size_t fricativeLength = second * 80 / 1000;
    const size_t length = fricative + second;

    std::vector<float> talk(length, 0.0f);
    const auto hiss = whiteNoise(length, 0.05f, 17);
    for (size_t n = 0; n < fricativeLength; ++n) {
        const float rise = std::min(1.0f, static_cast<float>(n) / (0.015f * 48000.0f));
        talk[fricative + n] = rise * (hiss[fricative + n] - hiss[fricative + n - 1]); // bright: the slope of noise
    }
    const auto vowel = continuousSpeech(second / 2, kRate, 0.05f);
    std::copy(vowel.begin(), vowel.end(), talk.begin() + static_cast<long>(fricative + fricativeLength));
    std::vector<float> keystroke(length, 0.0f);
    for (size_t n = 0; n < second / 50; ++n) {
        const double t = static_cast<double>(n) / kRate;
        keystroke[click + n] = static_cast<float>(0.3 * std::exp(-t / 0.003) * std::sin(2.0 * std::numbers::pi * 3500.0 * t));
    }
    const auto noise = whiteNoise(length, 0.002f);
    const auto input = sum(sum(talk, keystroke), noise);

    const auto dOwner = prepared(kRate, 0.8f, 0.8f);
    const auto output = processMono(*dOwner, input, 512);
    const size_t latency = static_cast<size_t>(dOwner->latencySamples());

    const OnsetCase cases[] = {
        {"fricative, past its first 15 ms", fricative + second * 15 / 1000, fricative + fricativeLength, -6.0, 3.0},
        {"keystroke", click, click + second / 50, -200.0, -30.0},
    };
    for (const OnsetCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> delayed(output.begin() + static_cast<long>(latency), output.end());
        const double change = db(rms(delayed, c.from, c.to) / rms(input, c.from, c.to));
        EXPECT_GE(change, c.atLeastDb);
        EXPECT_LE(change, c.atMostDb);
    }
}

struct TrackingCase {
    float tracking;
    int secondsToFollow;
};

class LouderNoise : public ::testing::TestWithParam<TrackingCase> {};

TEST_P(LouderNoise, AloneStaysAtThePauseFloor) {
    const auto [tracking, secondsToFollow] = GetParam();
    const auto dOwner = prepared();
    SpeechDenoiser& d = *dOwner;
    d.parameters().set(kTracking, tracking);
    const size_t second = 48000;
    const size_t step = 3 * second;
    auto input = whiteNoise(step + static_cast<size_t>(secondsToFollow + 1) * second, 0.01f);
    for (size_t n = step; n < input.size(); ++n)
        input[n] *= 3.16f; // +10 dB
    const auto output = processMono(d, input, 512);
    const auto attenuation = [&](size_t from) { return db(rms(output, from, from + second) / rms(input, from, from + second)); };
    // Not voiced, so a pause before and after the step: the louder noise does
    // not come through while the estimate catches up, and stays down after.
    EXPECT_LT(attenuation(step - second), -45.0);
    EXPECT_LT(attenuation(step), -45.0);
    EXPECT_LT(attenuation(input.size() - second), -45.0);
}

// The minimum statistics find a louder noise within about two seconds at
// every tracking speed (see NoiseAfter); the slowest tracking still follows.
INSTANTIATE_TEST_SUITE_P(Speeds, LouderNoise,
                         ::testing::Values(TrackingCase{0.0f, 3}, TrackingCase{0.5f, 3}, TrackingCase{1.0f, 3}));

// ---- Finding the noise whatever came before --------------------------------

// Hosts start a plug-in on digital silence (a stopped transport), and so does
// a muted microphone; the noise may change level at once; a talker may go on
// for many seconds. In each case steady noise that follows must be reduced as
// much as in a settled run within about two seconds.
struct BeforeNoiseCase {
    const char* what;
    std::vector<float> (*before)(size_t second); // what precedes the steady noise
};

constexpr float kNoiseRms = 0.01f; // -40 dBFS

std::vector<float> silenceOf(size_t samples) { return std::vector<float>(samples, 0.0f); }

const BeforeNoiseCase kBeforeNoise[] = {
    {"1 s of digital silence", [](size_t second) { return silenceOf(second); }},
    {"20 s of digital silence", [](size_t second) { return silenceOf(20 * second); }},
    {"noise 20 dB quieter", [](size_t second) { return whiteNoise(6 * second, 0.1f * kNoiseRms, 21); }},
    {"noise 20 dB louder", [](size_t second) { return whiteNoise(6 * second, 10.0f * kNoiseRms, 22); }},
    {"20 s of talking in the noise",
     [](size_t second) { return sum(continuousSpeech(20 * second, kRate, 10.0f * kNoiseRms), whiteNoise(20 * second, kNoiseRms, 23)); }},
    {"silence, then 10 s of talking in the noise",
     [](size_t second) {
         return concatenated(silenceOf(second),
                             sum(continuousSpeech(10 * second, kRate, 10.0f * kNoiseRms), whiteNoise(10 * second, kNoiseRms, 24)));
     }},
};

class NoiseAfter : public ::testing::TestWithParam<BeforeNoiseCase> {};

TEST_P(NoiseAfter, IsFoundWithinTwoSeconds) {
    const size_t second = static_cast<size_t>(kRate);
    const auto attenuationDb = [&](const std::vector<float>& in, const std::vector<float>& out, size_t from) {
        return db(rms(out, from, from + second) / rms(in, from, from + second));
    };
    // The settled reduction: a run on the noise alone, after six seconds.
    const auto settledInput = whiteNoise(7 * second, kNoiseRms, 5);
    const auto settledOwner = prepared();
    const double settled = attenuationDb(settledInput, processMono(*settledOwner, settledInput, 512), 6 * second);

    const auto before = GetParam().before(second);
    const auto input = concatenated(before, whiteNoise(4 * second, kNoiseRms, 5));
    const auto dOwner = prepared();
    const auto output = processMono(*dOwner, input, 512);
    const double afterTwoSeconds = attenuationDb(input, output, before.size() + 2 * second);
    EXPECT_LT(settled, -12.0);
    EXPECT_NEAR(afterTwoSeconds, settled, 2.0);
}

INSTANTIATE_TEST_SUITE_P(WhateverCameBefore, NoiseAfter, ::testing::ValuesIn(kBeforeNoise),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c != 0; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// ---- Channels and bad input ----------------------------------------------

TEST(SpeechDenoiser, StereoChannelsAreIndependentAndMatchMono) {
    const auto left = sum(whiteNoise(24000, 0.05f, 1), sine(24000, 250.0, kRate, 0.2f));
    const auto right = whiteNoise(24000, 0.02f, 2);

    const auto stereoOwner = prepared();
    SpeechDenoiser& stereo = *stereoOwner;
    auto l = left;
    auto r = right;
    for (size_t start = 0; start < l.size(); start += 333) {
        float* channels[] = {l.data() + start, r.data() + start};
        const int count = static_cast<int>(std::min<size_t>(333, l.size() - start));
        ASSERT_EQ(stereo.process(channels, 2, count), ProcessStatus::ok);
    }
    const auto monoLeftOwner = prepared();
    SpeechDenoiser& monoLeft = *monoLeftOwner;
    const auto monoRightOwner = prepared();
    SpeechDenoiser& monoRight = *monoRightOwner;
    EXPECT_EQ(l, processMono(monoLeft, left, 333));
    EXPECT_EQ(r, processMono(monoRight, right, 333));
}

TEST(SpeechDenoiser, RefusedCallsLeaveTheBufferUntouched) {
    std::vector<float> a(256, 0.5f), b(256, 0.5f), c(256, 0.5f);
    float* three[] = {a.data(), b.data(), c.data()};

    SpeechDenoiser unprepared;
    EXPECT_EQ(unprepared.process(three, 1, 256), ProcessStatus::notPrepared);

    const auto dOwner = prepared();
    SpeechDenoiser& d = *dOwner;
    EXPECT_EQ(d.process(three, 3, 256), ProcessStatus::tooManyChannels);
    EXPECT_EQ(d.process(nullptr, 1, 256), ProcessStatus::invalidArguments);
    EXPECT_EQ(d.process(three, 1, -1), ProcessStatus::invalidArguments);
    float* withNull[] = {a.data(), nullptr};
    EXPECT_EQ(d.process(withNull, 2, 256), ProcessStatus::invalidArguments);
    for (const auto* v : {&a, &b, &c})
        EXPECT_TRUE(std::all_of(v->begin(), v->end(), [](float x) { return x == 0.5f; }));
    EXPECT_EQ(d.process(three, 0, 256), ProcessStatus::ok);
    EXPECT_EQ(d.process(three, 1, 0), ProcessStatus::ok);
}

TEST(SpeechDenoiser, NonFiniteInputIsTakenAsSilenceAndDoesNotPoisonTheState) {
    const auto clean = sum(whiteNoise(48000, 0.05f), sine(48000, 500.0, kRate, 0.2f));
    auto dirty = clean;
    auto zeroed = clean;
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (size_t i = 0; i < 300; ++i) {
        dirty[10000 + i] = bad[i % 3];
        zeroed[10000 + i] = 0.0f;
    }

    const auto dOwner = prepared(kRate, 0.6f, 0.6f);
    SpeechDenoiser& d = *dOwner;
    std::vector<float> out = dirty;
    float* channel = out.data();
    EXPECT_EQ(d.process(&channel, 1, static_cast<int>(out.size())), ProcessStatus::nonFiniteInputReplaced);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));

    const auto referenceOwner = prepared(kRate, 0.6f, 0.6f);
    SpeechDenoiser& reference = *referenceOwner;
    EXPECT_EQ(out, processMono(reference, zeroed, out.size()));
}

TEST(SpeechDenoiser, HugeInputStaysFinite) {
    const auto dOwner = prepared(kRate, 1.0f, 1.0f);
    SpeechDenoiser& d = *dOwner;
    auto x = whiteNoise(48000, 1e30f);
    x = processMono(d, x, 512);
    EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); }));
}

TEST(SpeechDenoiser, UnsupportedSampleRateIsRefusedAndKeepsThePreparedState) {
    const auto dOwner = prepared(44100.0);
    SpeechDenoiser& d = *dOwner;
    for (double rate : {0.0, -48000.0, 7999.0, 192001.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(d.prepare(rate)) << rate;
    EXPECT_TRUE(d.isPrepared());
    EXPECT_EQ(d.latencySamples(), 352);
}

} // namespace
} // namespace headset::denoiser
