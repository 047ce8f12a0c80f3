// The Manipulator bundle as the application loads it: through JUCE's VST3
// hosting, from comps/.
#include "ParameterTable.h"
#include "PresetTable.h"
#include "SignalTools.h"
#include "VoiceStateCodec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace headset::manipulator {
namespace {

class ManipulatorVst3 : public ::testing::Test {
protected:
    void SetUp() override {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile(types, MANIPULATOR_BUNDLE);
        ASSERT_EQ(types.size(), 1) << MANIPULATOR_BUNDLE;
        juce::String error;
        plugin = format.createInstanceFromDescription(*types[0], 48000.0, 512, error);
        ASSERT_NE(plugin, nullptr) << error;
    }

    // The host wraps the plug-in's state in its own XML ("IComponent", base64),
    // and JUCE's plug-in side appends a private trailer; the voice state comes
    // first and its header tells its length.
    std::vector<std::uint8_t> state() {
        juce::MemoryBlock block;
        plugin->getStateInformation(block);
        const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
        if (xml == nullptr || xml->getChildByName("IComponent") == nullptr) return {};
        juce::MemoryBlock component;
        component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText());
        const auto* bytes = static_cast<const std::uint8_t*>(component.getData());
        if (component.getSize() < 9) return {};
        const std::size_t count = bytes[6] | (bytes[7] << 8);
        if (component.getSize() < 8 + 4 * count + 1) return {};
        const std::size_t length = 8 + 4 * count + 1 + bytes[8 + 4 * count] + 4;
        if (component.getSize() < length) return {};
        return {bytes, bytes + length};
    }

    // Host state with the voice state's byte `at` flipped.
    juce::MemoryBlock damagedHostState(std::size_t at) {
        juce::MemoryBlock block;
        plugin->getStateInformation(block);
        auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
        auto* component = xml->getChildByName("IComponent");
        juce::MemoryBlock bytes;
        bytes.fromBase64Encoding(component->getAllSubText());
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        component->deleteAllTextElements();
        component->addTextElement(bytes.toBase64Encoding());
        juce::MemoryBlock out;
        juce::AudioProcessor::copyXmlToBinary(*xml, out);
        return out;
    }

    // Lets the plug-in's asynchronous notices (latency, parameters) arrive.
    void pumpMessages(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F(ManipulatorVst3, DescribesItsParametersAndPrograms) {
    EXPECT_EQ(plugin->getName(), "Manipulator");
    // Ours first, in table order; then our bypass and the program parameter
    // JUCE's VST3 client adds.
    const auto& parameters = plugin->getParameters();
    ASSERT_GE(parameters.size(), ParameterTable::count());
    for (int i = 0; i < ParameterTable::count(); ++i) {
        const auto name = ParameterTable::all()[static_cast<std::size_t>(i)].name;
        EXPECT_EQ(parameters[i]->getName(64), juce::String(name.data(), name.size()));
    }
    ASSERT_EQ(plugin->getNumPrograms(), PresetTable::count());
    for (int i = 0; i < PresetTable::count(); ++i) {
        const auto name = PresetTable::all()[static_cast<std::size_t>(i)].name;
        EXPECT_EQ(plugin->getProgramName(i), juce::String(name.data(), name.size()));
    }
}

// Neutral: the host hears the input delayed by exactly the latency it was told.
TEST_F(ManipulatorVst3, ReportsItsLatencyAndIsAnExactDelayWhenNeutral) {
    plugin->prepareToPlay(48000.0, 512);
    // The plug-in learns the rate when it is activated and then tells the host
    // its latency through a restart notice on the message thread.
    pumpMessages([&] { return plugin->getLatencySamples() == 912; });
    const int latency = plugin->getLatencySamples();
    ASSERT_EQ(latency, 912);
    const auto input = test::speechLike(48000.0, 0.5);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    std::vector<float> output;
    for (std::size_t start = 0; start + 512 <= input.size(); start += 512) {
        for (int c = 0; c < 2; ++c) buffer.copyFrom(c, 0, input.data() + start, 512);
        plugin->processBlock(buffer, midi);
        output.insert(output.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + 512);
    }
    for (std::size_t i = static_cast<std::size_t>(latency); i < output.size(); ++i)
        ASSERT_EQ(output[i], input[i - static_cast<std::size_t>(latency)]) << i;
    plugin->releaseResources();
}

// A play head whose time the test sets before each block.
struct SteppedClock final : juce::AudioPlayHead {
    juce::Optional<PositionInfo> getPosition() const override {
        if (!running) return {};
        PositionInfo info;
        info.setTimeInSamples(time);
        return info;
    }
    bool running = true;
    juce::int64 time = 0;
};

// A voice plays, then silence comes in. The silence's first block brings out
// what the delay still holds when it follows on the host's clock; after a
// gap on the clock (the host ran without the voice changer) nothing old
// comes out. With no clock, or one that never moves, nothing is cleared.
TEST_F(ManipulatorVst3, ClearsWhatItHeldWhenTheHostResumesItAfterAPause) {
    struct Case {
        const char* what;
        bool clockRuns;
        juce::int64 (*silenceStartsAt)(juce::int64 voiceEnd);
        bool oldVoiceComesOut;
    };
    const Case cases[] = {
        {"continuous clock", true, [](juce::int64 end) { return end; }, true},
        {"gap on the clock", true, [](juce::int64 end) { return end + 480; }, false},
        {"clock restarted at zero", true, [](juce::int64) { return juce::int64{0}; }, false},
        {"no clock", false, [](juce::int64) { return juce::int64{0}; }, true},
    };
    plugin->prepareToPlay(48000.0, 512);
    pumpMessages([&] { return plugin->getLatencySamples() == 912; });
    SteppedClock clock;
    plugin->setPlayHead(&clock);
    const auto voice = test::speechLike(48000.0, 0.25);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    juce::int64 time = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clock.running = c.clockRuns;
        for (std::size_t start = 0; start + 512 <= voice.size(); start += 512) {
            for (int ch = 0; ch < 2; ++ch) buffer.copyFrom(ch, 0, voice.data() + start, 512);
            clock.time = c.clockRuns ? time : 0;
            plugin->processBlock(buffer, midi);
            time += 512;
        }
        buffer.clear();
        clock.time = c.clockRuns ? c.silenceStartsAt(time) : 0;
        plugin->processBlock(buffer, midi);
        time = clock.time + 512;
        const float peak = buffer.getMagnitude(0, 0, 512);
        if (c.oldVoiceComesOut)
            EXPECT_GT(peak, 0.01f);
        else
            EXPECT_EQ(peak, 0.0f);
    }
    plugin->setPlayHead(nullptr);
    plugin->releaseResources();
}

// A program sets the preset's values and name; the state carries both and
// restores them exactly in another instance; damaged state changes nothing.
TEST_F(ManipulatorVst3, ProgramsAndStateRoundTrip) {
    const int telephone = PresetTable::indexOf("Telephone");
    plugin->setCurrentProgram(telephone);
    EXPECT_EQ(plugin->getCurrentProgram(), telephone);
    const auto blob = state();
    VoiceState decoded;
    ASSERT_EQ(VoiceStateCodec::decode(blob, decoded), "");
    EXPECT_EQ(decoded.presetName, "Telephone");
    EXPECT_EQ(std::memcmp(&decoded.settings, &PresetTable::all()[static_cast<std::size_t>(telephone)].settings,
                          sizeof(VoiceSettings)),
              0);

    juce::MemoryBlock hostState;
    plugin->getStateInformation(hostState);
    plugin->setCurrentProgram(0);
    EXPECT_NE(state(), blob);
    plugin->setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
    EXPECT_EQ(state(), blob);

    plugin->setCurrentProgram(PresetTable::indexOf("Monster"));
    const auto before = state();
    const auto damaged = damagedHostState(12);
    plugin->setStateInformation(damaged.getData(), static_cast<int>(damaged.getSize()));
    EXPECT_EQ(state(), before);
}

// A host parameter move reaches the voice changer and its state.
TEST_F(ManipulatorVst3, HostParameterChangesReachTheState) {
    const int pitch = ParameterTable::indexOf("pitch");
    plugin->getParameters()[pitch]->setValueNotifyingHost(
        ParameterTable::all()[static_cast<std::size_t>(pitch)].toNormalised(5.0f));
    VoiceState decoded;
    ASSERT_EQ(VoiceStateCodec::decode(state(), decoded), "");
    EXPECT_NEAR(decoded.settings.pitchSemitones, 5.0f, 1e-4f);
}

} // namespace
} // namespace headset::manipulator
