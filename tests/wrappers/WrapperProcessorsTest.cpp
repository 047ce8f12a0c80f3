// The wrapper processors: names, buses, forwarding to their slot's component
// instance, sharing of one instance between processors, empty slots, the
// component's latency passed on.
#include "StandInComponent.h"

#include "internalformat/InternalPluginFormat.h"
#include "wrappers/DenoisePlugin.h"
#include "wrappers/MpPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace headset;

namespace {

using components::ComponentSlot;
using wrappers_test::makeHolder;
using wrappers_test::standIn;

struct WrapperCase {
    const char* utf8Name;
    ComponentSlot slot;
    int channels;
    std::function<std::unique_ptr<wrappers::ComponentForwarder>(components::ComponentPlugins&)> make;
};

const WrapperCase kCases[] = {
    {"降噪A", ComponentSlot::denoise1, 1, [](auto& h) { return std::make_unique<wrappers::DenoisePluginA>(h); }},
    {"降噪B", ComponentSlot::denoise2, 1, [](auto& h) { return std::make_unique<wrappers::DenoisePluginB>(h); }},
    {"降噪C", ComponentSlot::denoise3, 1, [](auto& h) { return std::make_unique<wrappers::DenoisePluginC>(h); }},
    {"降噪D", ComponentSlot::denoise4, 1, [](auto& h) { return std::make_unique<wrappers::DenoisePluginD>(h); }},
    {"另类变声", ComponentSlot::voiceChanger, 2, [](auto& h) { return std::make_unique<wrappers::MpPlugin>(h); }},
};

juce::AudioBuffer<float> ramp(int channels, int samples) {
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(ch, i, 0.01f * float(i) - float(ch));
    return buffer;
}

class WrapperProcessors : public ::testing::Test {
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::string> log;
};

TEST_F(WrapperProcessors, NamesBusesAndForwardingToTheirSlot) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.utf8Name);
        log.clear();
        auto holder = makeHolder(log);
        auto processor = c.make(*holder);

        EXPECT_EQ(processor->getName(), juce::String::fromUTF8(c.utf8Name));
        ASSERT_EQ(processor->getBusCount(true), 1);
        ASSERT_EQ(processor->getBusCount(false), 1);
        EXPECT_EQ(processor->getBus(true, 0)->getName(), "Input");
        EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");
        EXPECT_TRUE(processor->getBus(true, 0)->isEnabled());
        EXPECT_TRUE(processor->getBus(false, 0)->isEnabled());
        EXPECT_EQ(processor->getTotalNumInputChannels(), c.channels);
        EXPECT_EQ(processor->getTotalNumOutputChannels(), c.channels);
        EXPECT_TRUE(processor->hasEditor());
        EXPECT_EQ(processor->component(), holder->get(c.slot));

        processor->prepareToPlay(48000.0, 256);
        auto buffer = ramp(c.channels, 64);
        const auto before = ramp(c.channels, 64);
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);

        const auto& component = standIn(*holder, c.slot);
        const std::string prefix = component.getName().toStdString();
        const std::vector<std::string> expected = {
            prefix + " prepare 48000 256",
            prefix + " process " + std::to_string(c.channels) + " 64",
        };
        EXPECT_EQ(log, expected); // no other slot was touched
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_FLOAT_EQ(buffer.getSample(ch, i), before.getSample(ch, i) + 1.0f); // in place
    }
}

TEST_F(WrapperProcessors, EmptySlotPassesAudioThroughAndSkipsEverything) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.utf8Name);
        log.clear();
        auto holder = makeHolder(log, {c.slot});
        auto processor = c.make(*holder);
        EXPECT_EQ(processor->component(), nullptr);

        processor->prepareToPlay(44100.0, 512);
        auto buffer = ramp(c.channels, 32);
        const auto before = ramp(c.channels, 32);
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ(buffer.getSample(ch, i), before.getSample(ch, i));

        juce::MemoryBlock state;
        processor->getStateInformation(state);
        EXPECT_EQ(state.getSize(), 0u);
        processor->setStateInformation("xyz", 3);
        EXPECT_TRUE(log.empty());
    }
}

TEST_F(WrapperProcessors, ProcessorsOfOneLetterShareOneInstance) {
    auto holder = makeHolder(log);
    wrappers::DenoisePluginA first(*holder);
    wrappers::DenoisePluginA second(*holder);

    juce::AudioBuffer<float> buffer(1, 16);
    buffer.clear();
    juce::MidiBuffer midi;
    first.processBlock(buffer, midi);
    second.processBlock(buffer, midi);
    EXPECT_EQ(log, (std::vector<std::string>{"dn1 process 1 16", "dn1 process 1 16"}));
    EXPECT_FLOAT_EQ(buffer.getSample(0, 15), 2.0f);

    // The state is the shared instance's: set through one, read through the other.
    first.setStateInformation("profile", 7);
    juce::MemoryBlock state;
    second.getStateInformation(state);
    EXPECT_EQ(state.toString(), "profile");
    EXPECT_EQ(standIn(*holder, ComponentSlot::denoise2).state, ""); // other letters untouched
}

TEST_F(WrapperProcessors, DeletingAProcessorKeepsTheComponent) {
    auto holder = makeHolder(log);
    auto* component = holder->get(ComponentSlot::voiceChanger);
    { wrappers::MpPlugin processor(*holder); }
    EXPECT_EQ(holder->get(ComponentSlot::voiceChanger), component);
}

TEST_F(WrapperProcessors, VoiceChangerStateRoundTripsAndItsEditorIsTheComponents) {
    auto holder = makeHolder(log);
    wrappers::MpPlugin processor(*holder);
    auto& voice = standIn(*holder, ComponentSlot::voiceChanger);
    voice.state = "pitch=3";

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    voice.state = "changed";
    processor.setStateInformation(saved.getData(), int(saved.getSize()));
    EXPECT_EQ(voice.state, "pitch=3");

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(&editor->processor, holder->get(ComponentSlot::voiceChanger));

    auto empty = makeHolder(log, {ComponentSlot::voiceChanger});
    wrappers::MpPlugin orphan(*empty);
    EXPECT_EQ(orphan.createEditor(), nullptr);
}

// The component is shared: a new processor standing for it (the node of
// an effect being switched to) must not activate it again while it already
// runs at the rate, since it may be playing in the effect being replaced.
TEST_F(WrapperProcessors, AComponentRunningAtTheRateIsNotPreparedAgain) {
    struct Case {
        const char* what;
        double rate;
        int block;
        bool prepared;
    };
    const Case cases[] = {
        {"same rate and block", 48000.0, 240, false},
        {"same rate, shorter blocks", 48000.0, 120, false},
        {"same rate, longer blocks", 48000.0, 480, true},
        {"another rate", 44100.0, 240, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto holder = makeHolder(log);
        // Running at 48 kHz in 240-sample blocks, as a hosted instance records it.
        standIn(*holder, ComponentSlot::voiceChanger).setRateAndBufferSizeDetails(48000.0, 240);
        log.clear();
        wrappers::MpPlugin incoming(*holder);
        incoming.prepareToPlay(c.rate, c.block);
        const bool prepared = std::any_of(log.begin(), log.end(),
                                          [](const std::string& line) { return line.find(" prepare ") != std::string::npos; });
        EXPECT_EQ(prepared, c.prepared);
    }
}

// The voice changer delays by its latency (912 samples at 48 kHz); a graph
// can compensate and report that only when the node says so. A hosted
// VST3 component learns its new latency after preparation, on the message
// thread: the wrapper and the internal plug-in around it must follow.
TEST_F(WrapperProcessors, TheComponentsLatencyIsReportedAndFollowed) {
    auto holder = makeHolder(log);
    auto& voice = standIn(*holder, ComponentSlot::voiceChanger);
    voice.setLatencySamples(838); // what it had at 44.1 kHz

    internalformat::InternalPluginFormat format(*holder);
    juce::PluginDescription description;
    description.name = juce::String::fromUTF8("另类变声");
    juce::String error;
    auto node = format.createInstanceFromDescription(description, 48000.0, 480, error);
    ASSERT_NE(node, nullptr) << error;
    wrappers::DenoisePluginA otherSlot(*holder);

    node->prepareToPlay(48000.0, 480);
    otherSlot.prepareToPlay(48000.0, 480);
    EXPECT_EQ(node->getLatencySamples(), 838);
    EXPECT_EQ(otherSlot.getLatencySamples(), 0);

    voice.setLatencySamples(912); // the component's late notification
    EXPECT_EQ(node->getLatencySamples(), 912);
    EXPECT_EQ(otherSlot.getLatencySamples(), 0);

    // A processor made before its slot was filled, or with the slot empty,
    // reports none; one deleted, or outliving its holder, leaves no trace.
    auto empty = makeHolder(log, {ComponentSlot::voiceChanger});
    wrappers::MpPlugin orphan(*empty);
    orphan.prepareToPlay(48000.0, 480);
    EXPECT_EQ(orphan.getLatencySamples(), 0);
    node.reset();
    voice.setLatencySamples(100);
    {
        auto shortLived = makeHolder(log);
        auto survivor = std::make_unique<wrappers::MpPlugin>(*shortLived);
        survivor->prepareToPlay(48000.0, 480);
        shortLived->shutdown();
        survivor.reset();
    }
}

} // namespace
