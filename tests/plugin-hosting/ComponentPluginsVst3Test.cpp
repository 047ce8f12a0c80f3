// The component holder with real VST3 bundles: a comps folder laid out like
// the application's, with the built EQ2 bundle also standing in (under their
// names) for the voice changer and the de-noiser, which the holder treats
// alike; and the built de-noiser itself, as the de-noise wrappers drive it.
#include "components/ComponentPlugins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace headset;

namespace {

using components::ComponentPlugins;
using components::ComponentSlot;

class ComponentPluginsVst3 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(eq2Bundle.isDirectory()) << eq2Bundle.getFullPathName();
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // A copy of the EQ2 bundle under another bundle name; the shared object
    // inside a Linux VST3 bundle carries the bundle's name too.
    void addBundle(const juce::String& name) {
        const auto bundle = folder.getChildFile("comps").getChildFile(name);
        ASSERT_TRUE(eq2Bundle.copyDirectoryTo(bundle));
        const auto binaries = bundle.getChildFile("Contents/x86_64-linux");
        ASSERT_TRUE(binaries.getChildFile("EQ2.so")
                        .moveFileTo(binaries.getChildFile(bundle.getFileNameWithoutExtension() + ".so")));
    }

    // A built bundle copied unchanged into the comps folder.
    void addBuiltBundle(const juce::String& name) {
        const auto built = juce::File(BUILT_COMPS_DIR).getChildFile(name);
        ASSERT_TRUE(built.isDirectory()) << built.getFullPathName();
        ASSERT_TRUE(built.copyDirectoryTo(folder.getChildFile("comps").getChildFile(name)));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File eq2Bundle = juce::File(BUILT_COMPS_DIR).getChildFile("EQ2.vst3");
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("components-test", "");
};

TEST_F(ComponentPluginsVst3, MissingCompsFolderLeavesEverySlotEmpty) {
    ComponentPlugins plugins;
    plugins.loadComponentPlugins(folder);
    for (auto slot : components::kAllComponentSlots)
        EXPECT_EQ(plugins.get(slot), nullptr);
    plugins.prepareEqComponent(48000.0);
    plugins.setMicDenoiseAmount(50.0);
    plugins.setParameter(ComponentSlot::eq, 0, 0.7f);
    EXPECT_FALSE(plugins.getParameter(ComponentSlot::eq, 0).has_value());
    plugins.shutdown();
}

TEST_F(ComponentPluginsVst3, LoadsWhatIsThereAndPreparesIt) {
    addBundle("EQ2.vst3");
    ComponentPlugins plugins;
    plugins.loadComponentPlugins(folder);
    auto* eq = plugins.get(ComponentSlot::eq);
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(plugins.get(ComponentSlot::voiceChanger), nullptr);
    EXPECT_EQ(plugins.get(ComponentSlot::denoise1), nullptr);
    EXPECT_EQ(eq->getSampleRate(), 44100.0);
    EXPECT_EQ(eq->getBlockSize(), 512);

    plugins.prepareEqComponent(96000.0);
    EXPECT_EQ(eq->getSampleRate(), 96000.0);

    // The equaliser panel's mapping: +10 dB on band 7.
    plugins.setParameter(ComponentSlot::eq, 7, 34.0f / 48.0f);
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::eq, 7), 34.0f / 48.0f);
    plugins.shutdown();
    EXPECT_EQ(plugins.get(ComponentSlot::eq), nullptr);
}

TEST_F(ComponentPluginsVst3, FourDenoiseInstancesAreIndependent) {
    addBundle("Manipulator.vst3");
    addBundle("EQ2.vst3");
    addBundle("RX 6 Voice De-noise.vst3");
    ComponentPlugins plugins;
    plugins.loadComponentPlugins(folder);
    for (auto slot : components::kAllComponentSlots)
        ASSERT_NE(plugins.get(slot), nullptr);
    EXPECT_NE(plugins.get(ComponentSlot::denoise1), plugins.get(ComponentSlot::denoise4));

    plugins.setMicDenoiseAmount(50.0);
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::denoise4, 6), 0.4f);
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::denoise4, 7), 0.4f);
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::denoise3, 6), 0.5f);
    plugins.shutdown();
}

// Speech-like test signal at about -20 dBFS: a glottal pulse train through
// two formant resonances, in 200 ms syllables with 100 ms gaps, pitch and
// formants changing from syllable to syllable, over white noise 10 dB below
// the voice.
juce::AudioBuffer<float> voiceInNoise(double rate, int length) {
    struct Syllable {
        double pitch, formant1, formant2;
    };
    constexpr Syllable syllables[] = {{120, 700, 1200}, {140, 400, 2000}, {110, 300, 900}, {160, 600, 1700}};
    const auto resonator = [rate](double hz, double bandwidth) {
        const double r = std::exp(-juce::MathConstants<double>::pi * bandwidth / rate);
        return std::pair{2.0 * r * std::cos(juce::MathConstants<double>::twoPi * hz / rate), -r * r};
    };
    std::vector<float> voice(static_cast<size_t>(length));
    double f1a = 0.0, f1b = 0.0, f2a = 0.0, f2b = 0.0, phase = 0.0;
    for (int i = 0; i < length; ++i) {
        const double t = i / rate;
        const auto& syllable = syllables[static_cast<int>(t / 0.3) % 4];
        const bool voiced = std::fmod(t, 0.3) < 0.2;
        phase += syllable.pitch / rate;
        const double pulse = voiced && phase >= 1.0 ? 1.0 : 0.0;
        phase -= std::floor(phase);
        const auto [a11, a12] = resonator(syllable.formant1, 90.0);
        const auto [a21, a22] = resonator(syllable.formant2, 120.0);
        const double y1 = pulse + a11 * f1a + a12 * f1b;
        f1b = f1a;
        f1a = y1;
        const double y2 = y1 + a21 * f2a + a22 * f2b;
        f2b = f2a;
        f2a = y2;
        voice[static_cast<size_t>(i)] = static_cast<float>(y2);
    }
    double energy = 0.0;
    for (float v : voice)
        energy += static_cast<double>(v) * v;
    const auto scale = static_cast<float>(0.1 / std::sqrt(energy / length));
    juce::AudioBuffer<float> buffer(1, length);
    juce::Random random(11);
    const float noiseAmplitude = 0.1f * 0.316f * std::sqrt(3.0f); // uniform noise, rms 10 dB below
    for (int i = 0; i < length; ++i)
        buffer.setSample(0, i, scale * voice[static_cast<size_t>(i)] + noiseAmplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// The de-noise wrappers pass one-channel buffers; through JUCE's VST3 hosting
// an instance on its default stereo layout would return silence for them.
TEST_F(ComponentPluginsVst3, DenoiseSlotsRunMonoAndProcessOneChannelBuffers) {
#ifndef DENOISER_BUILT
    GTEST_SKIP() << "the de-noiser bundle is not part of this build";
#endif
    addBuiltBundle("RX 6 Voice De-noise.vst3");
    ComponentPlugins plugins;
    plugins.loadComponentPlugins(folder);
    EXPECT_EQ(plugins.get(ComponentSlot::eq), nullptr);
    for (auto slot : {ComponentSlot::denoise1, ComponentSlot::denoise2, ComponentSlot::denoise3,
                      ComponentSlot::denoise4}) {
        auto* denoiser = plugins.get(slot);
        ASSERT_NE(denoiser, nullptr);
        EXPECT_EQ(denoiser->getMainBusNumInputChannels(), 1);
        EXPECT_EQ(denoiser->getMainBusNumOutputChannels(), 1);
    }

    plugins.setMicDenoiseAmount(50.0);
    auto* denoiser = plugins.get(ComponentSlot::denoise4);
    const double rate = ComponentPlugins::kLoadSampleRate;
    const int block = ComponentPlugins::kBlockSize;
    const int length = block * 240; // about 2.8 s
    auto buffer = voiceInNoise(rate, length);
    const auto input = buffer;
    juce::MidiBuffer midi;
    for (int at = 0; at + block <= length; at += block) {
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 1, at, block);
        denoiser->processBlock(view, midi);
    }

    // The last second, once the noise estimate has settled: the voice comes
    // through (well within 10 dB of the input) rather than silence.
    const int lastSecond = static_cast<int>(rate);
    const float in = input.getRMSLevel(0, length - lastSecond, lastSecond);
    const float out = buffer.getRMSLevel(0, length - lastSecond, lastSecond);
    EXPECT_GT(out, in * 0.3f) << "in " << in << " out " << out;
    plugins.shutdown();
}

} // namespace
