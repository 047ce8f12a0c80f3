// The "Internal" format: its seven entries, creation by name, and the
// InternalPlugin wrapper's buses, description and forwarding.
#include "StandInComponent.h"

#include "internalformat/InternalPlugin.h"
#include "internalformat/InternalPluginFormat.h"
#include "wrappers/DenoisePlugin.h"
#include "wrappers/MpPlugin.h"

#include <gtest/gtest.h>

using namespace headset;

namespace {

using components::ComponentSlot;
using internalformat::InternalPlugin;
using internalformat::InternalPluginFormat;
using wrappers_test::makeHolder;

// Members are built in declaration order: the JUCE initialiser first, then log, then the holder
// that writes into log, then the format built on the holder. Reordering these fields would give
// the format a holder that does not exist yet.
class InternalFormat : public ::testing::Test {
protected:
    // The description carries only a name, so these tests show that creation picks the entry by
    // name alone; the 44100 rate and 512 block are passed but nothing here checks them.
    std::unique_ptr<juce::AudioPluginInstance> create(const juce::String& name, juce::String& error) {
        juce::PluginDescription d;
        d.name = name;
        return format.createInstanceFromDescription(d, 44100.0, 512, error);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::string> log;
    std::unique_ptr<components::ComponentPlugins> holder = makeHolder(log);
    InternalPluginFormat format{*holder};
};

// Pins the seven entries in order. Two are I/O device entries with no channels and version "1.0";
// four are mono effects and one is a stereo effect, all with version "1.0.0". Each uniqueId is its
// name's hash, and only the five effects (i >= 2) have descriptiveName and fileOrIdentifier
// checked against the name.
TEST_F(InternalFormat, SevenEntriesInOrder) {
    struct Entry {
        const char* name;
        const char* category;
        int ins, outs;
        const char* version;
    };
    const Entry expected[] = {
        {"麦克风声音", "I/O devices", 0, 0, "1.0"},
        {"输出到播放或录音", "I/O devices", 0, 0, "1.0"},
        {"降噪A", "Effect", 1, 1, "1.0.0"},
        {"降噪B", "Effect", 1, 1, "1.0.0"},
        {"降噪C", "Effect", 1, 1, "1.0.0"},
        {"降噪D", "Effect", 1, 1, "1.0.0"},
        {"另类变声", "Effect", 2, 2, "1.0.0"},
    };
    const auto& types = format.getAllTypes();
    // ASSERT rather than EXPECT, because the loop indexes expected by the position in types and
    // would read past the array if the counts differed.
    ASSERT_EQ(types.size(), std::size(expected));
    for (std::size_t i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(i);
        const auto name = juce::String::fromUTF8(expected[i].name);
        EXPECT_EQ(types[i].name, name);
        EXPECT_EQ(types[i].category, expected[i].category);
        EXPECT_EQ(types[i].pluginFormatName, "Internal");
        EXPECT_EQ(types[i].manufacturerName, "JUCE");
        EXPECT_EQ(types[i].version, expected[i].version);
        EXPECT_EQ(types[i].uniqueId, name.hashCode());
        EXPECT_FALSE(types[i].isInstrument);
        EXPECT_EQ(types[i].numInputChannels, expected[i].ins);
        EXPECT_EQ(types[i].numOutputChannels, expected[i].outs);
        if (i >= 2) {
            EXPECT_EQ(types[i].descriptiveName, name);
            EXPECT_EQ(types[i].fileOrIdentifier, name);
        }
    }
    // Making the descriptions touched no component.
    EXPECT_TRUE(log.empty());
}

// The format supplies its entries itself. It cannot scan and finds nothing in any path or file,
// and it returns an identifier unchanged as the name. It treats an existing entry (index 2, the
// first effect) as present, never needing a rescan, and creatable without an unblocked message
// thread.
TEST_F(InternalFormat, FormatAnswersWithoutScanning) {
    EXPECT_EQ(format.getName(), "Internal");
    EXPECT_FALSE(format.canScanForPlugins());
    EXPECT_TRUE(format.isTrivialToScan());
    EXPECT_TRUE(format.fileMightContainThisPluginType("anything"));
    EXPECT_EQ(format.getDefaultLocationsToSearch().getNumPaths(), 0);
    EXPECT_TRUE(format.searchPathsForPlugins(juce::FileSearchPath("/tmp"), true, true).isEmpty());
    EXPECT_EQ(format.getNameOfPluginFromIdentifier("xyz"), "xyz");
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, "/tmp");
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(format.doesPluginStillExist(format.getAllTypes()[2]));
    EXPECT_FALSE(format.pluginNeedsRescanning(format.getAllTypes()[2]));
    EXPECT_FALSE(format.requiresUnblockedMessageThreadDuringCreation(format.getAllTypes()[2]));
}

// Each listed name creates an instance with the same name. error is seeded with "unset" so the
// test sees a successful creation clear it to empty. The lowercase variant still resolves to the
// entry with its listed capitalisation.
TEST_F(InternalFormat, CreatesEveryEntryByNameIgnoringCase) {
    for (const auto& type : format.getAllTypes()) {
        SCOPED_TRACE(type.name);
        juce::String error = "unset";
        auto instance = create(type.name, error);
        ASSERT_NE(instance, nullptr);
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(instance->getName(), type.name);
    }
    juce::String error;
    auto lower = create(juce::String::fromUTF8("降噪a"), error);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->getName(), juce::String::fromUTF8("降噪A"));
}

// An empty name, an unlisted name, an unlisted letter and a name with a trailing space all fail
// with the same fixed message. The last case shows that matching ignores case but not whitespace.
TEST_F(InternalFormat, UnknownNameGivesTheErrorText) {
    for (const char* name : {"", "Audio Input", "降噪E", "降噪A "}) {
        SCOPED_TRACE(name);
        juce::String error;
        EXPECT_EQ(create(juce::String::fromUTF8(name), error), nullptr);
        EXPECT_EQ(error, "Invalid internal plugin name");
    }
}

// Two creations from one name give two distinct InternalPlugin objects with two distinct inner
// forwarders, yet both inners point at the holder's single denoise1 component, so nodes of the
// same letter share its state and processing.
TEST_F(InternalFormat, EachCreationIsANewWrapperOnTheSharedComponent) {
    juce::String error;
    auto first = create(juce::String::fromUTF8("降噪A"), error);
    auto second = create(juce::String::fromUTF8("降噪A"), error);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    auto& innerFirst = dynamic_cast<wrappers::ComponentForwarder&>(dynamic_cast<InternalPlugin&>(*first).getInner());
    auto& innerSecond = dynamic_cast<wrappers::ComponentForwarder&>(dynamic_cast<InternalPlugin&>(*second).getInner());
    EXPECT_NE(&innerFirst, &innerSecond);
    EXPECT_EQ(innerFirst.component(), holder->get(ComponentSlot::denoise1));
    EXPECT_EQ(innerSecond.component(), holder->get(ComponentSlot::denoise1));
}

// Each round must get a fresh C editor from createEditorIfNeeded, and its strength slider writes
// 20, as 0.2, into parameter 7 of slot denoise3. After the editor is deleted, getActiveEditor must
// be null, so the second round does not get the deleted one back.
TEST_F(InternalFormat, NodeEditorsAreTheWrappersOwnAndCanBeReopened) {
    juce::String error;
    auto node = create(juce::String::fromUTF8("降噪C"), error);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->hasEditor());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<juce::AudioProcessorEditor> editor(node->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_NE(dynamic_cast<wrappers::DenoiseEditorC*>(editor.get()), nullptr);
        dynamic_cast<wrappers::DenoiseEditor&>(*editor).getStrengthSlider().setValue(20.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(*holder->getParameter(ComponentSlot::denoise3, 7), 0.2f);
        editor.reset(); // the window closes; the node must not keep the old editor
        EXPECT_EQ(node->getActiveEditor(), nullptr);
    }
}

// The input and output entries take their channel counts from the graph's play configuration, here
// 1 in and 2 out. The input node reports the graph's single input as its output, and the output
// node reports the graph's two outputs as its inputs.
TEST_F(InternalFormat, GraphNodesCarryTheInputAndOutputNames) {
    juce::AudioProcessorGraph graph;
    graph.setPlayConfigDetails(1, 2, 48000.0, 256);
    juce::String error;
    auto in = graph.addNode(create(juce::String::fromUTF8("麦克风声音"), error));
    auto out = graph.addNode(create(juce::String::fromUTF8("输出到播放或录音"), error));
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    juce::PluginDescription d;
    dynamic_cast<juce::AudioPluginInstance*>(in->getProcessor())->fillInPluginDescription(d);
    EXPECT_EQ(d.name, juce::String::fromUTF8("麦克风声音"));
    EXPECT_EQ(d.numInputChannels, 0);
    EXPECT_EQ(d.numOutputChannels, 1); // the graph's inputs
    dynamic_cast<juce::AudioPluginInstance*>(out->getProcessor())->fillInPluginDescription(d);
    EXPECT_EQ(d.name, juce::String::fromUTF8("输出到播放或录音"));
    EXPECT_EQ(d.numInputChannels, 2); // the graph's outputs
    EXPECT_EQ(d.numOutputChannels, 0);
}

TEST_F(InternalFormat, GraphWithTwoANodesRunsComponentOneTwicePerBlock) {
    juce::AudioProcessorGraph graph;
    graph.setPlayConfigDetails(1, 1, 48000.0, 64);
    juce::String error;
    auto in = graph.addNode(create(juce::String::fromUTF8("麦克风声音"), error));
    auto first = graph.addNode(create(juce::String::fromUTF8("降噪A"), error));
    auto second = graph.addNode(create(juce::String::fromUTF8("降噪a"), error));
    auto out = graph.addNode(create(juce::String::fromUTF8("输出到播放或录音"), error));
    ASSERT_TRUE(in && first && second && out);
    using Connection = juce::AudioProcessorGraph::Connection;
    ASSERT_TRUE(graph.addConnection(Connection{{in->nodeID, 0}, {first->nodeID, 0}}));
    ASSERT_TRUE(graph.addConnection(Connection{{first->nodeID, 0}, {second->nodeID, 0}}));
    ASSERT_TRUE(graph.addConnection(Connection{{second->nodeID, 0}, {out->nodeID, 0}}));
    graph.prepareToPlay(48000.0, 64);
    // prepareToPlay has already logged "prepare" lines; clearing the log here leaves only the
    // process lines to compare.
    log.clear();

    juce::AudioBuffer<float> buffer(1, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    graph.processBlock(buffer, midi);
    EXPECT_EQ(log, (std::vector<std::string>{"dn1 process 1 64", "dn1 process 1 64"}));
    EXPECT_FLOAT_EQ(buffer.getSample(0, 63), 2.0f); // +1 per pass through the shared stand-in
    graph.releaseResources();
}

TEST(InternalPluginWrapper, MirrorsBusesAndForwards) {
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::string> log;
    auto holder = makeHolder(log);
    InternalPlugin plugin(std::make_unique<wrappers::MpPlugin>(*holder));

    EXPECT_EQ(plugin.getBusCount(true), 1);
    EXPECT_EQ(plugin.getBusCount(false), 1);
    EXPECT_EQ(plugin.getTotalNumInputChannels(), 2);
    EXPECT_EQ(plugin.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(plugin.getBusesLayout(), plugin.getInner().getBusesLayout());
    EXPECT_TRUE(plugin.checkBusesLayoutSupported(plugin.getInner().getBusesLayout()));
    auto extraBus = plugin.getBusesLayout();
    extraBus.inputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_FALSE(plugin.checkBusesLayoutSupported(extraBus));

    juce::PluginDescription d;
    plugin.fillInPluginDescription(d);
    EXPECT_EQ(d.category, "Effect");
    EXPECT_EQ(d.numInputChannels, 2);

    plugin.prepareToPlay(96000.0, 128);
    EXPECT_EQ(plugin.getInner().getSampleRate(), 96000.0);
    EXPECT_EQ(plugin.getInner().getBlockSize(), 128);

    juce::AudioBuffer<float> buffer(2, 8);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(buffer.getSample(1, 7), 1.0f);
    // Exactly one prepare line and one process line, so the wrapper makes each call on the inner
    // once and adds none of its own.
    EXPECT_EQ(log, (std::vector<std::string>{"voice prepare 96000 128", "voice process 2 8"}));

    plugin.setStateInformation("abc", 3);
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    EXPECT_EQ(state.toString(), "abc");
}

// With the denoise1 slot empty, the wrapper still has the inner's mono buses, and processBlock
// leaves samples untouched: 0.5 stays 0.5 and the zero beside it stays zero.
TEST(InternalPluginWrapper, MonoInnerWithEmptySlotPassesThrough) {
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::string> log;
    auto holder = makeHolder(log, {ComponentSlot::denoise1});
    InternalPlugin plugin(std::make_unique<wrappers::DenoisePluginA>(*holder));
    EXPECT_EQ(plugin.getTotalNumInputChannels(), 1);
    EXPECT_EQ(plugin.getTotalNumOutputChannels(), 1);
    juce::AudioBuffer<float> buffer(1, 4);
    buffer.clear();
    buffer.setSample(0, 2, 0.5f);
    juce::MidiBuffer midi;
    plugin.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getSample(0, 2), 0.5f);
    EXPECT_EQ(buffer.getSample(0, 3), 0.0f);
}

} // namespace
