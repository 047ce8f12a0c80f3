#include "ParameterTable.h"
#include "PresetTable.h"
#include "SignalTools.h"
#include "VoiceChanger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace headset::manipulator {
namespace {

using Channels = std::vector<std::vector<float>>;

// Runs `channels` through the processor in place, `block` samples at a time.
void run(VoiceChanger& changer, Channels& channels, int block) {
    const int total = static_cast<int>(channels[0].size());
    std::vector<float*> pointers(channels.size());
    for (int start = 0; start < total; start += block) {
        const int count = std::min(block, total - start);
        for (std::size_t c = 0; c < channels.size(); ++c) pointers[c] = channels[c].data() + start;
        changer.process(pointers.data(), static_cast<int>(pointers.size()), count);
    }
}

std::vector<float> runMono(VoiceChanger& changer, std::vector<float> x, int block = 256) {
    Channels channels{std::move(x)};
    run(changer, channels, block);
    return std::move(channels[0]);
}

void prepareWithPreset(VoiceChanger& changer, double rate, std::string_view preset) {
    ASSERT_TRUE(changer.applyPreset(PresetTable::indexOf(preset))) << preset;
    ASSERT_EQ(changer.prepare(rate), "");
}

struct NullCase {
    double rate;
    int channels;
    int block;
};

// With every module neutral the processor is a pure delay of the reported
// latency, bit for bit, whatever the rate, channel count and block length.
TEST(VoiceChanger, NeutralIsAnExactDelayOfTheReportedLatency) {
    const NullCase cases[] = {{44100.0, 1, 1}, {48000.0, 2, 480}, {96000.0, 2, 333}, {48000.0, 1, 4096}};
    for (const NullCase& c : cases) {
        SCOPED_TRACE(c.rate);
        VoiceChanger changer;
        ASSERT_EQ(changer.prepare(c.rate), "");
        const int latency = changer.latencySamples();
        EXPECT_EQ(latency, static_cast<int>(std::lround(0.019 * c.rate)));
        const auto input = test::speechLike(c.rate, 1.0);
        Channels channels(static_cast<std::size_t>(c.channels), input);
        run(changer, channels, c.block);
        for (const auto& out : channels)
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], i < static_cast<std::size_t>(latency) ? 0.0f : input[i - latency]) << i;
    }
}

// Moving back to neutral after a heavy preset fades every module out and
// returns to the exact delay: nothing keeps colouring the voice.
TEST(VoiceChanger, ReturnsToExactBypassAfterAPreset) {
    const double rate = 48000.0;
    VoiceChanger changer;
    prepareWithPreset(changer, rate, "Monster");
    runMono(changer, test::speechLike(rate, 1.0));
    changer.applyPreset(0);
    const auto input = test::speechLike(rate, 4.0);
    const auto out = runMono(changer, input);
    const int latency = changer.latencySamples();
    for (std::size_t i = out.size() - 24000; i < out.size(); ++i) ASSERT_EQ(out[i], input[i - latency]) << i;
}

struct PresetRun {
    double rate;
};

class EveryPreset : public ::testing::TestWithParam<double> {};

// Speech, then digital silence, in stereo: every preset stays finite, never
// produces denormals, stays bounded, is audible on speech and dies away in
// silence.
TEST_P(EveryPreset, StaysFiniteAndBoundedOnSpeechAndSilence) {
    const double rate = GetParam();
    const int speech = static_cast<int>(3.0 * rate);
    auto input = test::speechLike(rate, 3.0);
    input.resize(static_cast<std::size_t>(speech + 5.0 * rate), 0.0f);
    for (const Preset& preset : PresetTable::all()) {
        SCOPED_TRACE(std::string(preset.name));
        VoiceChanger changer;
        prepareWithPreset(changer, rate, preset.name);
        Channels channels{input, input};
        run(changer, channels, 256);
        for (const auto& out : channels) {
            ASSERT_TRUE(test::allFiniteAndNormal(out));
            EXPECT_LT(*std::max_element(out.begin(), out.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }),
                      4.0f);
            EXPECT_GT(test::rms(out.data(), speech), 0.02);
            const auto tail = static_cast<int>(0.5 * rate);
            EXPECT_LT(test::rms(out.data() + out.size() - tail, tail), 1e-4);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, EveryPreset, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return std::to_string(static_cast<int>(info.param));
                         });

// A telephone carries 300 Hz to 3.4 kHz and nothing above 4.5 kHz: on a
// broadband signal (white noise, the worst case, and speech) the power above
// 4.5 kHz stays 25 dB under the voice band's, though the drive and the
// compressor's fast gain changes make new partials up there. The radio keeps
// more (its band reaches 5 kHz), and the neutral voice all of it.
TEST(VoiceChanger, TelephoneKeepsNothingAboveItsBand) {
    struct Case {
        const char* preset;
        const char* signal;
        double rate;
        double maxHighDb, minHighDb; // power above 4.5 kHz relative to 300..3400 Hz
    };
    const Case cases[] = {
        {"Telephone", "white noise", 48000.0, -25.0, -200.0},
        {"Telephone", "speech", 48000.0, -25.0, -200.0},
        {"Telephone", "speech", 44100.0, -25.0, -200.0},
        {"Telephone", "white noise", 96000.0, -25.0, -200.0},
        {"Radio", "white noise", 48000.0, 0.0, -25.0},
        {"Neutral", "white noise", 48000.0, 20.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " on " + c.signal + " at " + std::to_string(int(c.rate)));
        const int count = static_cast<int>(3.0 * c.rate);
        auto input = std::string(c.signal) == "speech" ? test::speechLike(c.rate, 3.0) : test::whiteNoise(count, 0.3f);
        VoiceChanger changer;
        prepareWithPreset(changer, c.rate, c.preset);
        const auto out = runMono(changer, std::move(input), 240);
        const double voice = test::bandPower(out, c.rate, 300.0, 3400.0);
        const double high = test::bandPower(out, c.rate, 4500.0, c.rate / 2);
        ASSERT_GT(voice, 0.0);
        const double highDb = 10.0 * std::log10(high / voice + 1e-30);
        RecordProperty(std::string(c.preset) + " " + c.signal + " " + std::to_string(int(c.rate)), std::to_string(highDb));
        EXPECT_LE(highDb, c.maxHighDb);
        EXPECT_GE(highDb, c.minHighDb);
    }
}

// The edges of the accepted rate range work too (buffers, decimation and
// filter limits scale with the rate).
TEST(VoiceChanger, RunsAtTheEdgesOfTheRateRange) {
    for (double rate : {VoiceChanger::kMinimumSampleRate, VoiceChanger::kMaximumSampleRate})
        for (const char* preset : {"Monster", "Cartoon", "Radio", "Singing echo"}) {
            SCOPED_TRACE(preset);
            VoiceChanger changer;
            prepareWithPreset(changer, rate, preset);
            EXPECT_EQ(changer.latencySamples(), static_cast<int>(std::lround(0.019 * rate)));
            const auto out = runMono(changer, test::speechLike(rate, 1.5), 300);
            ASSERT_TRUE(test::allFiniteAndNormal(out));
            EXPECT_GT(test::rms(out.data(), static_cast<int>(out.size())), 0.02);
        }
}

// A burst of NaN, infinities and huge values does not poison any module: the
// output stays finite and the voice comes back afterwards.
TEST(VoiceChanger, NonFiniteInputDoesNotPoisonTheState) {
    const double rate = 48000.0;
    auto input = test::speechLike(rate, 3.0);
    const float garbage[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    for (int i = 0; i < 2000; ++i) input[static_cast<std::size_t>(24000 + i)] = garbage[i % 5];
    for (const Preset& preset : PresetTable::all()) {
        SCOPED_TRACE(std::string(preset.name));
        VoiceChanger changer;
        prepareWithPreset(changer, rate, preset.name);
        const auto out = runMono(changer, input, 512);
        ASSERT_TRUE(test::allFiniteAndNormal(out));
        EXPECT_GT(test::rms(out.data() + out.size() - 48000, 48000), 0.02);
    }
}

// Results do not depend on how the host cuts the stream into blocks.
TEST(VoiceChanger, AnyBlockLengthGivesTheSameOutput) {
    const double rate = 48000.0;
    const auto input = test::speechLike(rate, 1.5);
    VoiceChanger reference;
    reference.applyPreset(PresetTable::indexOf("Shouting compressor"));
    reference.setParameter(ParameterTable::indexOf("pitch"), 3.0f);
    reference.setParameter(ParameterTable::indexOf("reverbMix"), 0.3f);
    ASSERT_EQ(reference.prepare(rate), "");
    const auto expected = runMono(reference, input, 64);
    for (int block : {1, 7, 480, 1023, 8192}) {
        SCOPED_TRACE(block);
        VoiceChanger changer;
        changer.setState(reference.getState());
        ASSERT_EQ(changer.prepare(rate), "");
        EXPECT_EQ(runMono(changer, input, block), expected);
    }
}

// A mono buffer is processed exactly like the first channel of a stereo one,
// and channels past the second are left alone.
TEST(VoiceChanger, MonoMatchesTheFirstOfTwoChannelsAndExtraChannelsAreUntouched) {
    const double rate = 44100.0;
    const auto input = test::speechLike(rate, 1.0);
    VoiceChanger mono, multi;
    prepareWithPreset(mono, rate, "Alien");
    prepareWithPreset(multi, rate, "Alien");
    const auto monoOut = runMono(mono, input);
    Channels three{input, input, input};
    run(multi, three, 256);
    EXPECT_EQ(three[0], monoOut);
    EXPECT_EQ(three[2], input);
}

TEST(VoiceChanger, RefusesUnsupportedRatesAndThenPassesAudioThrough) {
    for (double rate : {0.0, -48000.0, 8000.0, 384000.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(rate);
        VoiceChanger changer;
        changer.applyPreset(PresetTable::indexOf("Monster"));
        EXPECT_NE(changer.prepare(rate), "");
        EXPECT_FALSE(changer.isPrepared());
        EXPECT_EQ(changer.latencySamples(), 0);
        const auto input = test::speechLike(48000.0, 0.1);
        EXPECT_EQ(runMono(changer, input), input);
    }
    VoiceChanger changer; // null pointers and empty blocks are harmless
    ASSERT_EQ(changer.prepare(48000.0), "");
    changer.process(nullptr, 2, 64);
    float* none[2] = {nullptr, nullptr};
    changer.process(none, 2, 64);
    changer.process(none, 2, 0);
}

TEST(VoiceChanger, RefusesUnknownParametersAndNonFiniteValues) {
    VoiceChanger changer;
    const int pitch = ParameterTable::indexOf("pitch");
    EXPECT_TRUE(changer.setParameter(pitch, 30.0f));
    EXPECT_EQ(changer.parameter(pitch), 12.0f); // clamped
    EXPECT_FALSE(changer.setParameter(pitch, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(changer.setParameter(pitch, -std::numeric_limits<float>::infinity()));
    EXPECT_EQ(changer.parameter(pitch), 12.0f);
    EXPECT_FALSE(changer.setParameter(-1, 0.0f));
    EXPECT_FALSE(changer.setParameter(ParameterTable::count(), 0.0f));
    EXPECT_FALSE(changer.applyPreset(PresetTable::count()));
    EXPECT_EQ(changer.presetName(), "Neutral");
}

TEST(VoiceChanger, StateCarriesEveryParameterAndThePresetName) {
    VoiceChanger source;
    source.applyPreset(PresetTable::indexOf("Singing echo"));
    source.setParameter(ParameterTable::indexOf("echoTime"), 333.3f);
    source.setPresetName("我的回声");
    VoiceChanger copy;
    ASSERT_EQ(copy.setState(source.getState()), "");
    EXPECT_EQ(copy.presetName(), "我的回声");
    for (int i = 0; i < ParameterTable::count(); ++i) EXPECT_EQ(copy.parameter(i), source.parameter(i)) << i;

    auto damaged = source.getState();
    damaged[10] ^= 0x40;
    VoiceChanger target;
    target.applyPreset(PresetTable::indexOf("Radio"));
    const auto before = target.getState();
    EXPECT_NE(target.setState(damaged), "");
    EXPECT_EQ(target.getState(), before);
    EXPECT_EQ(target.presetName(), "Radio");
}

struct Jump {
    const char* what;
    const char* fromPreset;
    const char* toPreset;
    const char* parameter; // nullptr: the whole preset changes
    float value;
};

const Jump kJumps[] = {
    {"neutral to monster", "Neutral", "Monster", nullptr, 0.0f},
    {"cartoon to female-to-male", "Cartoon", "Female to male", nullptr, 0.0f},
    {"telephone to singing reverb", "Telephone", "Singing reverb", nullptr, 0.0f},
    {"pitch -12 to +12", "Neutral", "Neutral", "pitch", 12.0f},
    {"formant to +12", "Neutral", "Neutral", "formant", 12.0f},
    {"high-pass 20 to 2000 Hz", "Neutral", "Neutral", "highPass", 2000.0f},
    {"low-pass to 1 kHz", "Neutral", "Neutral", "lowPass", 1000.0f},
    {"ring fully on", "Neutral", "Neutral", "ringMix", 1.0f},
    {"echo time 90 to 1000 ms", "Alien", "Alien", "echoTime", 1000.0f},
    {"output gain to +12 dB", "Neutral", "Neutral", "outputGain", 12.0f},
    {"drive to 24 dB", "Neutral", "Neutral", "drive", 24.0f},
    {"compressor ratio to 20", "Shouting compressor", "Shouting compressor", "compRatio", 20.0f},
};

// A parameter jump must not click: around the jump the largest sample-to-
// sample step stays within that of the steady sound before or after it. The
// probe is a low sine, whose own steps are small, so a discontinuity shows.
TEST(VoiceChanger, ParameterJumpsDoNotClick) {
    const double rate = 48000.0;
    const int second = 48000;
    std::vector<float> sine(static_cast<std::size_t>(3 * second));
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.3f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 180.0 * static_cast<double>(i) / rate));
    for (const Jump& jump : kJumps) {
        SCOPED_TRACE(jump.what);
        VoiceChanger changer;
        prepareWithPreset(changer, rate, jump.fromPreset);
        if (jump.parameter != nullptr && std::string(jump.parameter) == "pitch")
            changer.setParameter(ParameterTable::indexOf("pitch"), -12.0f);
        changer.reset();
        std::vector<float> before(sine.begin(), sine.begin() + 2 * second);
        before = runMono(changer, before, 128);
        if (jump.parameter == nullptr)
            changer.applyPreset(PresetTable::indexOf(jump.toPreset));
        else
            changer.setParameter(ParameterTable::indexOf(jump.parameter), jump.value);
        std::vector<float> after(sine.begin() + 2 * second, sine.end());
        after = runMono(changer, after, 128);

        const int steady = second / 4;
        const float stepBefore = test::maxStep(before.data() + before.size() - steady, steady);
        const float stepAfter = test::maxStep(after.data() + after.size() - steady, steady);
        std::vector<float> around(before.end() - 2400, before.end());
        around.insert(around.end(), after.begin(), after.begin() + second / 2);
        const float stepAround = test::maxStep(around.data(), static_cast<int>(around.size()));
        EXPECT_LE(stepAround, 1.5f * std::max(stepBefore, stepAfter) + 0.002f)
            << "before " << stepBefore << " after " << stepAfter;
    }
}

} // namespace
} // namespace headset::manipulator
