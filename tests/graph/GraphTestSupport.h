#pragma once
// What the graph tests share: a component holder of stand-ins (the voice
// changer slot has state and parameters), a plug-in format that stands for
// the file-based formats and records which file each creation asked for,
// and a fixture with a format manager, a key and a temporary application
// folder.
#include "StandInInstance.h"
#include "components/ComponentPlugins.h"
#include "graph/PluginGraph.h"
#include "internalformat/InternalPluginFormat.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace headset::graph_test {

// Adds `offset` to every sample; state is a byte string; parameters p0..p3.
class StateComponent final : public testsupport::StandInInstance {
public:
    explicit StateComponent(juce::String name);
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioPluginInstance::processBlock;
    void getStateInformation(juce::MemoryBlock& block) override { block.replaceAll(state.data(), state.size()); }
    void setStateInformation(const void* data, int size) override {
        state.assign(static_cast<const char*>(data), std::size_t(size));
    }
    float offset = 0.0f;
    std::string state;
};

std::unique_ptr<components::ComponentPlugins> makeStateHolder();
StateComponent& component(components::ComponentPlugins& holder, components::ComponentSlot slot);

// A format with the name of a file-based one ("VST3", "LV2", ...): every
// creation is recorded and, unless `refuse` is set, makes a stereo stand-in
// named after the requested description.
class RecordingFormat final : public juce::AudioPluginFormat {
public:
    explicit RecordingFormat(juce::String formatName) : name(std::move(formatName)) {}
    juce::String getName() const override { return name; }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType(const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier(const juce::String& id) override { return id; }
    bool pluginNeedsRescanning(const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist(const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins(const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override { return false; }

    std::vector<juce::String> requested;
    bool refuse = false;
    std::function<void()> whileCreating; // called at every creation

private:
    void createPluginInstance(const juce::PluginDescription&, double, int, PluginCreationCallback) override;
    juce::String name;
};

juce::PluginDescription internalDescription(int entry);
juce::String utf8(const char* text);

class GraphFixture : public ::testing::Test {
public:
    GraphFixture();
    ~GraphFixture() override;

    // A new document whose two I/O nodes are in place.
    std::unique_ptr<graph::PluginGraph> makeGraph(juce::PropertySet* settings = nullptr);
    juce::AudioProcessorGraph::Node::Ptr addInternal(graph::PluginGraph& g, int entry, juce::uint32 uid);
    juce::AudioProcessorGraph::NodeID nodeNamed(graph::PluginGraph& g, const juce::String& name);
    juce::File encryptedFile(const juce::String& name, const juce::String& plainText);

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<components::ComponentPlugins> holder = makeStateHolder();
    juce::AudioPluginFormatManager formats;
    RecordingFormat* vst3 = nullptr;
    RecordingFormat* lv2 = nullptr;
    graph::GraphFileKey key = graph::GraphFileKey::fromHex("00112233445566778899aabb");
    juce::File folder;
};

} // namespace headset::graph_test
