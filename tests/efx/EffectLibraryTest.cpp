// The shipped effect library, as the build made it (effect/ and the key in
// setting/ of the build folder), played offline with the real voice
// changer on synthetic speech (espeak-ng, a male voice, 48 kHz): every
// effect loads, the plain voice passes bit-exact, and each voice effect does
// what its name says.
#include "EffectRenderer.h"
#include "SpeechCorpus.h"
#include "VoiceMeasures.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace headset;

namespace {

using efx::semitones;
using SpeechMeasures = efx::VoiceMeasures;

// Every signal, input or output, is measured the same way at the given rate.
SpeechMeasures measure(const std::vector<float>& signal, double rate) { return efx::measureVoice(signal, rate); }

constexpr double kRate = 48000.0;

juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

// Effect paths under effect/, without the .efx extension; "default" lies directly in effect/.
const char* const kAllEffects[] = {
    "default",
    "原声/纯原声",
    "唱歌/外星人",
    "唱歌/魔音效果",
    "唱歌/低音磁性5",
    "唱歌/电台效果5",
    "唱歌/压声喊麦",
    "唱歌/变年轻一点",
    "变声/男变女",
    "变声/女变男",
    "变声/电话效果",
    "变声/怪兽",
    "变声/小黄人",
    "变声/魔音效果",
};

class EffectLibrary : public ::testing::Test {
protected:
    // The speech is synthesised once for the whole suite from the first three corpus sentences, at
    // 48 kHz, into a mono buffer, and measured once. TearDownTestSuite frees both objects.
    static void SetUpTestSuite() {
        std::string error;
        const auto& all = headset::denoiser::evaluation::SpeechCorpus::sentences();
        auto speech = headset::denoiser::evaluation::SpeechCorpus::synthesise({all.begin(), all.begin() + 3}, int(kRate),
                                                                              error);
        ASSERT_TRUE(speech.has_value()) << error;
        microphone = new juce::AudioBuffer<float>(1, int(speech->size()));
        for (size_t i = 0; i < speech->size(); ++i)
            microphone->setSample(0, int(i), (*speech)[i]);
        input = new SpeechMeasures(measure(*speech, kRate));
    }
    static void TearDownTestSuite() {
        delete microphone;
        delete input;
    }

    EffectLibrary() {
        // Every test loads the component plug-ins from the build folder again and shuts them down
        // in the destructor.
        components.loadComponentPlugins(folder);
    }
    ~EffectLibrary() override { components.shutdown(); }

    juce::File effectFile(const char* name) const {
        // The name is taken as UTF-8 so that the Chinese paths resolve.
        return folder.getChildFile("effect").getChildFile(utf8(name) + ".efx");
    }

    // Graph outputs 0 and 1 for the speech; both must carry the same voice.
    std::vector<float> render(const char* name, int& latency) {
        efx::EffectRenderer renderer(folder, key, components);
        juce::AudioBuffer<float> output;
        const auto error = renderer.render(effectFile(name), *microphone, kRate, output, latency);
        EXPECT_EQ(error, "") << name;
        // With fewer than two output channels the result is empty, and the caller's
        // ASSERT_FALSE(out.empty()) fails on it. Only channel 0 is returned.
        if (output.getNumChannels() < 2)
            return {};
        return {output.getReadPointer(0), output.getReadPointer(0) + output.getNumSamples()};
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder{BUILT_DIR};
    graph::GraphFileKey key = graph::GraphFileKey::forApplication(folder);
    components::ComponentPlugins components;
    static inline juce::AudioBuffer<float>* microphone = nullptr;
    static inline SpeechMeasures* input = nullptr;
};

TEST_F(EffectLibrary, EveryEffectOfTheMicrophonePageIsShippedAndShows) {
    ASSERT_TRUE(key.isValid()) << key.error();
    for (const char* name : kAllEffects) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(effectFile(name).existsAsFile());
        // The efx tool must show every effect with exit code 0, with the label 麦克风声音 in its
        // output, and with a connection leaving 1:0.
        const auto shown = testsupport::runTool(EFX_PATH, {"show", effectFile(name).getFullPathName().toStdString()});
        EXPECT_EQ(shown.exitCode, 0) << shown.output;
        EXPECT_NE(shown.output.find("麦克风声音"), std::string::npos) << shown.output;
        EXPECT_NE(shown.output.find("connection 1:0 -> "), std::string::npos) << shown.output;
    }
}

TEST_F(EffectLibrary, TheDefaultAndThePlainVoicePassTheMicrophoneBitExact) {
    for (const char* name : {"default", "原声/纯原声"}) {
        SCOPED_TRACE(name);
        efx::EffectRenderer renderer(folder, key, components);
        juce::AudioBuffer<float> output;
        // -1 is not a valid latency, so the check below fails if render never sets it.
        int latency = -1;
        ASSERT_EQ(renderer.render(effectFile(name), *microphone, kRate, output, latency), "");
        EXPECT_EQ(latency, 0);
        ASSERT_EQ(output.getNumSamples(), microphone->getNumSamples());
        // Both output channels must equal the mono microphone sample for sample.
        for (int c = 0; c < 2; ++c) {
            int differing = 0;
            for (int i = 0; i < output.getNumSamples(); ++i)
                differing += output.getSample(c, i) != microphone->getSample(0, i);
            EXPECT_EQ(differing, 0) << "output " << c;
        }
    }
}

TEST_F(EffectLibrary, VoiceEffectsShiftPitchLimitTheBandOrCompressAsNamed) {
    // Sanity checks on the synthesised input: enough voiced frames, and a median f0 between 70 and
    // 200 Hz.
    ASSERT_GT(input->voicedFrames, 100);
    ASSERT_GT(input->medianF0, 70.0);
    ASSERT_LT(input->medianF0, 200.0) << "espeak-ng's default voice is a male one";

    struct Expected {
        const char* name;
        double minPitch, maxPitch; // semitones relative to the input's median f0
        int centroid;              // +1 higher, -1 lower, 0 not checked
    };
    // Each range is in semitones from the input's median f0; for example 3.5 to 6.5 for 男变女, and
    // -11 to -7 for 怪兽.
    const Expected pitched[] = {
        {"变声/男变女", 3.5, 6.5, +1},
        {"变声/女变男", -6.5, -3.5, -1},
        {"变声/怪兽", -11, -7, -1},
        {"变声/小黄人", 7, 11, +1},
        {"唱歌/变年轻一点", 1, 3, +1},
        {"唱歌/低音磁性5", -4.5, -1.5, 0},
    };
    // Measures of every rendered effect, keyed by name, for the checks after the loop.
    std::map<std::string, SpeechMeasures> results;
    for (const char* name : kAllEffects) {
        // Those two effects have their own bit-exact test.
        if (std::string(name) == "default" || std::string(name) == "原声/纯原声")
            continue;
        int latency = 0;
        const auto out = render(name, latency);
        ASSERT_FALSE(out.empty()) << name;
        const auto m = measure(out, kRate);
        results[name] = m;
        // The latency goes into the test report, and a table row comparing the effect with the
        // input is printed to stdout.
        RecordProperty(std::string("latency ") + name, latency);
        std::fputs(efx::tableRow(name, latency, kRate, *input, m).c_str(), stdout);
        // An output must keep at least a tenth of the input's RMS.
        EXPECT_GT(m.rms, input->rms * 0.1) << name << " is nearly silent";
        EXPECT_EQ(latency, 912) << name << ": the voice changer's delay at 48 kHz, reported by the graph";
        for (float s : out)
            ASSERT_TRUE(std::isfinite(s)) << name;
    }
    // The input's own row, printed after the effect rows as the reference line.
    std::fputs(efx::tableRow("(input)", 0, kRate, *input, *input).c_str(), stdout);

    for (const auto& e : pitched) {
        SCOPED_TRACE(e.name);
        // Every name in pitched is also in kAllEffects, so its measures were stored by the loop
        // above.
        const auto& m = results[e.name];
        const double shift = semitones(m.medianF0, input->medianF0);
        EXPECT_GE(shift, e.minPitch);
        EXPECT_LE(shift, e.maxPitch);
        if (e.centroid != 0) {
            // The product is positive only when the centroid moves the way e.centroid says; with
            // -1, an output centroid of 800 against an input of 1000 gives -1·(-200) = 200 and
            // passes.
            EXPECT_GT(e.centroid * (m.centroid - input->centroid), 0.0) << "spectral centroid " << m.centroid;
        }
    }
    // The telephone keeps 300 Hz to 3.4 kHz, as a phone line does: nothing
    // above 4.5 kHz (25 dB under the voice band at least) and far less below
    // 300 Hz. The radio's band (200 Hz to 5 kHz) takes less below 300 Hz.
    EXPECT_LE(results["变声/电话效果"].aboveVoiceDb, -25.0);
    // Band-edge levels are compared with the input's own: the telephone must be at least 10 dB
    // lower below the band, and the radio at least 2 dB lower.
    EXPECT_LT(results["变声/电话效果"].belowVoiceDb, input->belowVoiceDb - 10);
    EXPECT_LT(results["唱歌/电台效果5"].belowVoiceDb, input->belowVoiceDb - 2);
    // The shouting effect levels loud and soft syllables.
    EXPECT_LT(results["唱歌/压声喊麦"].dynamicRangeDb, input->dynamicRangeDb - 3);
}

} // namespace
