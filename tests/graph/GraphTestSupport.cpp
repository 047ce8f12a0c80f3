/*
 * Builds the shared doubles for the graph tests: a component holder whose factory turns every slot
 * into a StateComponent named after that slot, a format that records each plug-in creation, and a
 * fixture that registers both with a format manager beside the internal format. The fixture
 * creates a fresh temporary folder on construction and deletes it on destruction. makeGraph pumps
 * the message loop until the document holds its two I/O nodes and reports no unsaved change, so
 * every test starts from a settled graph.
 */
#include "GraphTestSupport.h"

#include "MessageLoop.h"
#include "graph/GraphFileCipher.h"

#include <chrono>

namespace headset::graph_test {

using namespace std::chrono_literals;

StateComponent::StateComponent(juce::String n) : StandInInstance(std::move(n)) {
    for (int i = 0; i < 4; ++i)
        addHostedParameter(std::make_unique<testsupport::StandInParameter>(i));
}

// Adds offset in place to each sample of each channel; with offset 0.5, a silent block comes out
// as 0.5 everywhere.
void StateComponent::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.getWritePointer(c)[i] += offset;
}

std::unique_ptr<components::ComponentPlugins> makeStateHolder() {
    auto factory = [](components::ComponentSlot slot, const juce::PluginDescription&, double,
                      int) -> std::unique_ptr<juce::AudioPluginInstance> {
        // Indexed by indexOf(slot), so this order must follow the slot order, one name for each of
        // the six slots.
        static const char* const names[] = {"voice", "eq", "dn1", "dn2", "dn3", "dn4"};
        return std::make_unique<StateComponent>(names[components::indexOf(slot)]);
    };
    auto holder = std::make_unique<components::ComponentPlugins>(factory);
    // The factory above ignores the description, so this path never has to point at real plug-in
    // files.
    holder->loadComponentPlugins(juce::File("/nowhere"));
    return holder;
}

StateComponent& component(components::ComponentPlugins& holder, components::ComponentSlot slot) {
    // A reference dynamic_cast throws std::bad_cast if the slot holds anything other than a
    // StateComponent.
    return dynamic_cast<StateComponent&>(*holder.get(slot));
}

void RecordingFormat::createPluginInstance(const juce::PluginDescription& description, double, int,
                                           PluginCreationCallback callback) {
    // Recorded before the refuse check, so refused requests also appear in requested.
    requested.push_back(description.fileOrIdentifier);
    if (whileCreating)
        whileCreating();
    if (refuse) {
        // Reports failure synchronously, with a null instance and an error text.
        callback(nullptr, "refused");
        return;
    }
    // Named hands the requested description back through fillInPluginDescription, so the graph
    // sees the same name and identifier it asked for.
    struct Named final : testsupport::StandInInstance {
        Named(juce::PluginDescription d) : StandInInstance(d.name), description(std::move(d)) {}
        void fillInPluginDescription(juce::PluginDescription& d) const override { d = description; }
        juce::PluginDescription description;
    };
    callback(std::make_unique<Named>(description), {});
}

juce::PluginDescription internalDescription(int entry) {
    internalformat::InternalPluginFormat format;
    return format.getAllTypes()[std::size_t(entry)];
}

juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

GraphFixture::GraphFixture() {
    // The internal format uses the fixture's holder, which the header declares before formats, so
    // it is built first; the manager takes ownership of every added format, so vst3 and lv2 stay
    // valid only while formats lives.
    formats.addFormat(new internalformat::InternalPluginFormat(*holder));
    vst3 = new RecordingFormat("VST3");
    lv2 = new RecordingFormat("LV2");
    formats.addFormat(vst3);
    formats.addFormat(lv2);
    // getNonexistentChildFile picks a name not yet in use, so each fixture works in a folder of
    // its own.
    folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("graph-test", "");
    folder.createDirectory();
}

GraphFixture::~GraphFixture() {
    folder.deleteRecursively();
}

std::unique_ptr<graph::PluginGraph> GraphFixture::makeGraph(juce::PropertySet* settings) {
    auto g = std::make_unique<graph::PluginGraph>(formats, folder, key, settings);
    testloop::pumpUntil([&] { return g->graph.getNumNodes() == 2 && !g->hasChangedSinceSaved(); }, 5s);
    return g;
}

juce::AudioProcessorGraph::Node::Ptr GraphFixture::addInternal(graph::PluginGraph& g, int entry, juce::uint32 uid) {
    juce::String error;
    // Created at 44100 Hz with 441-sample blocks.
    auto instance = formats.createPluginInstance(internalDescription(entry), 44100.0, 441, error);
    return g.graph.addNode(std::move(instance), juce::AudioProcessorGraph::NodeID(uid));
}

juce::AudioProcessorGraph::NodeID GraphFixture::nodeNamed(graph::PluginGraph& g, const juce::String& name) {
    for (auto* node : g.graph.getNodes())
        if (node->getProcessor()->getName() == name)
            return node->nodeID;
    // Returns a default NodeID when no processor has that name.
    return {};
}

juce::File GraphFixture::encryptedFile(const juce::String& name, const juce::String& plainText) {
    auto file = folder.getChildFile(name);
    file.replaceWithData(graph::GraphFileCipher(key).encrypt(plainText).getData(),
                         graph::GraphFileCipher(key).encrypt(plainText).getSize());
    return file;
}

} // namespace headset::graph_test
