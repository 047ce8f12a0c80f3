// The built EQ2 bundle as the application meets it: loaded from the comps
// folder through JUCE's VST3 hosting, driven by parameter index, and saved
// and restored through the host's state calls.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Expected display names of parameters 0 to 14, in parameter index order.
const char* const kBandNames[15] = {"40 Hz", "63 Hz", "100 Hz", "160 Hz", "250 Hz",
                                    "400 Hz", "630 Hz", "1 kHz", "1.6 kHz", "2.5 kHz",
                                    "4 kHz", "6.3 kHz", "10 kHz", "14 kHz", "16 kHz"};

// Maps the band range of -24 to +24 dB onto 0..1: 0 dB is 0.5, +10 dB is 34/48, about 0.708.
float normalised(double gainDb) { return static_cast<float>((gainDb + 24.0) / 48.0); }

// The GUI initialiser is declared before the format manager and the instance, so it is built first
// and destroyed last, after the plugin instance is released.
class Eq2Hosting : public ::testing::Test {
protected:
    void SetUp() override {
        formats.addDefaultFormats();
        instance = load(44100.0, 512);
        ASSERT_NE(instance, nullptr);
    }

    // Returns null when no VST3 format is registered, the bundle folder is absent or it yields no
    // description, so SetUp's check fails the test instead of crashing; the first description
    // found is instantiated and prepared.
    std::unique_ptr<juce::AudioPluginInstance> load(double rate, int block) {
        const juce::File bundle = juce::File(EQ2_COMPS_DIR).getChildFile("EQ2.vst3");
        juce::AudioPluginFormat* vst3 = nullptr;
        for (auto* f : formats.getFormats())
            if (f->getName() == "VST3")
                vst3 = f;
        if (vst3 == nullptr || !bundle.isDirectory())
            return nullptr;
        juce::OwnedArray<juce::PluginDescription> found;
        vst3->findAllTypesForFile(found, bundle.getFullPathName());
        if (found.isEmpty())
            return nullptr;
        juce::String error;
        auto made = formats.createPluginInstance(*found[0], rate, block, error);
        if (made != nullptr)
            made->prepareToPlay(rate, block);
        return made;
    }

    juce::AudioProcessorParameter& param(int index) { return *instance->getParameters()[index]; }

    // Level change in dB of a steady sine at `hz`, on the second half of one second.
    double measuredGainDb(double hz, double rate) {
        // Re-preparing at the requested rate lets a test measure at a rate other than SetUp's
        // 44100.
        instance->prepareToPlay(rate, 512);
        const int n = static_cast<int>(rate);
        juce::AudioBuffer<float> signal(2, n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                signal.setSample(ch, i, 0.25f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate)));
        // out starts as a copy and is processed in place, while signal stays the untouched
        // reference.
        auto out = signal;
        juce::MidiBuffer midi;
        for (int at = 0; at < n; at += 512) {
            // This buffer refers into out's own memory at the offset, so processing writes
            // straight into out; the last block is shorter, 384 samples for one second at 48 kHz.
            juce::AudioBuffer<float> block(out.getArrayOfWritePointers(), 2, at, std::min(512, n - at));
            instance->processBlock(block, midi);
        }
        // Only the second half is compared, leaving the first half for the filters to settle;
        // doubling the amplitude reads as about 6 dB.
        return 20.0 * std::log10(out.getRMSLevel(0, n / 2, n / 2) / signal.getRMSLevel(0, n / 2, n / 2));
    }

    // Snapshot of the 15 band values, compared before and after a state call.
    std::array<float, 15> bandValues() {
        std::array<float, 15> v{};
        for (int b = 0; b < 15; ++b)
            v[static_cast<std::size_t>(b)] = param(b).getValue();
        return v;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F(Eq2Hosting, ParametersZeroToFourteenAreTheBandsAtZeroDecibels) {
    EXPECT_EQ(instance->getName(), "EQ2");
    EXPECT_EQ(instance->getLatencySamples(), 0);
    ASSERT_GE(instance->getParameters().size(), 15);
    for (int b = 0; b < 15; ++b) {
        EXPECT_EQ(param(b).getName(64), kBandNames[b]);
        // 0.5 is 0 dB under normalised, so every band starts flat.
        EXPECT_FLOAT_EQ(param(b).getValue(), 0.5f) << b;
    }
}

TEST_F(Eq2Hosting, FlatSettingPassesAudioUnchanged) {
    juce::AudioBuffer<float> buffer(2, 512);
    juce::Random random(42);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
    auto in = buffer;
    juce::MidiBuffer midi;
    // The later comparison is exact: a flat setting must pass samples unchanged, not merely close.
    instance->processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(buffer.getSample(ch, i), in.getSample(ch, i)) << ch << ", " << i;
}

TEST_F(Eq2Hosting, BandParameterSetsTheGainAtItsCentre) {
    // Parameter 7 is the 1 kHz band and 13 the 14 kHz band, per kBandNames.
    param(7).setValue(normalised(10.0)); // 1 kHz, the panel's +10 dB
    param(13).setValue(normalised(-6.0));
    EXPECT_NEAR(measuredGainDb(1000.0, 48000.0), 10.0, 0.2);
    EXPECT_NEAR(measuredGainDb(14000.0, 48000.0), -6.0, 0.2);
}

TEST_F(Eq2Hosting, StateRoundTripsIntoThisAndAFreshInstance) {
    for (int b = 0; b < 15; ++b)
        param(b).setValue(normalised(b % 3 == 0 ? 10.0 : -3.0 - b));
    const auto saved = bandValues();
    juce::MemoryBlock state;
    instance->getStateInformation(state);

    for (int b = 0; b < 15; ++b)
        param(b).setValue(0.5f);
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(bandValues(), saved);

    // The application's next start: a new instance given the stored state.
    instance = load(44100.0, 512);
    ASSERT_NE(instance, nullptr);
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(bandValues(), saved);
}

// Rewrites the EQ2 component's own bytes inside the host's state document.
juce::MemoryBlock withComponentState(const juce::MemoryBlock& hostState,
                                     const std::function<void(juce::MemoryBlock&)>& damage) {
    // The host state is a binary XML document whose IComponent element holds the component's bytes
    // as base64; if either is absent an empty block comes back, which a case would then test as an
    // empty state.
    auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (xml == nullptr)
        return {};
    auto* component = xml->getChildByName("IComponent");
    if (component == nullptr)
        return {};
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding(component->getAllSubText());
    damage(bytes);
    component->deleteAllTextElements();
    // The old text is removed before the re-encoded bytes are added, so the element holds only the
    // altered copy.
    component->addTextElement(bytes.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary(*xml, out);
    return out;
}

TEST_F(Eq2Hosting, DamagedStatesAreRefusedWithoutChangingAnything) {
    for (int b = 0; b < 15; ++b)
        param(b).setValue(normalised(b - 7.0));
    juce::MemoryBlock good;
    instance->getStateInformation(good);
    for (int b = 0; b < 15; ++b)
        param(b).setValue(normalised(4.0));
    const auto held = bandValues();

    struct Case {
        const char* name;
        juce::MemoryBlock state;
    };
    const Case cases[] = {
        {"empty block (the panel's missing setting)", {}},
        {"not a host state", juce::MemoryBlock("garbage", 7)},
        {"flipped byte in a band value",
         withComponentState(good, [](juce::MemoryBlock& m) { m[20] = static_cast<char>(m[20] ^ 0x40); })},
        {"wrong magic", withComponentState(good, [](juce::MemoryBlock& m) { m[0] = 'X'; })},
        {"cut short", withComponentState(good, [](juce::MemoryBlock& m) { m.setSize(40); })},
    };
    for (const auto& c : cases) {
        instance->setStateInformation(c.state.getData(), static_cast<int>(c.state.getSize()));
        EXPECT_EQ(bandValues(), held) << c.name;
    }
    // The helper itself works: the undamaged document restores.
    const auto same = withComponentState(good, [](juce::MemoryBlock&) {});
    instance->setStateInformation(same.getData(), static_cast<int>(same.getSize()));
    // Band 0 was -7 dB in the good state, so reaching it shows that the rewrite alone keeps a
    // valid document.
    EXPECT_FLOAT_EQ(param(0).getValue(), normalised(-7.0));
}

} // namespace
