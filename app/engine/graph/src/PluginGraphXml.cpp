// The graph document: building it from the graph and restoring the graph
// from it.
#include "graph/PluginGraph.h"

#include "graph/BusLayoutXml.h"
#include "graph/NodeParameters.h"
#include "graph/PluginFileRules.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace graph {

namespace {

using Graph = juce::AudioProcessorGraph;

// Channel indices a connection may name: audio channels of any sensible
// plug-in, or the graph's MIDI channel.
bool isPlausibleChannel(int channel)
{
    return (channel >= 0 && channel < 1024) || channel == Graph::midiChannelIndex;
}

// A node identifier as stored (unsigned decimal), or nothing for 0, a
// negative number or one beyond 32 bits.
std::optional<juce::AudioProcessorGraph::NodeID> nodeIdAttribute(const juce::XmlElement& element, const char* name)
{
    const auto text = element.getStringAttribute(name).trim();
    if (text.isEmpty() || text.length() > 10 || !text.containsOnly("0123456789"))
        return std::nullopt;
    const auto value = text.getLargeIntValue();
    if (value <= 0 || value > juce::int64(0xffffffff))
        return std::nullopt;
    return juce::AudioProcessorGraph::NodeID(juce::uint32(value));
}

std::optional<juce::PluginDescription> firstDescription(const juce::XmlElement& filter)
{
    for (auto* child : filter.getChildIterator()) {
        juce::PluginDescription description;
        if (description.loadFromXml(*child))
            return description;
    }
    return std::nullopt;
}

// JUCE's LV2 host keeps a parameter value set from outside until the next
// block it processes, and re-creates the plug-in whenever it is prepared,
// carrying over only what the plug-in's control ports hold: a value set
// before the node's first block would be lost. So the plug-in is prepared,
// given the values and run for one silent block, which moves them into its
// ports. The node is not yet part of the graph's rendering, so no audio
// thread runs it meanwhile.
void applyLv2Parameters(juce::AudioProcessor& processor, const juce::XmlElement& parameters, double sampleRate,
                        int blockSize)
{
    processor.prepareToPlay(sampleRate, blockSize);
    NodeParameters::apply(processor, parameters);
    juce::AudioBuffer<float> silence(juce::jmax(1, processor.getTotalNumInputChannels(),
                                                processor.getTotalNumOutputChannels()),
                                     blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    processor.processBlock(silence, midi);
    processor.releaseResources();
}

} // namespace

std::unique_ptr<juce::XmlElement> PluginGraph::createFilterXml(const Graph::Node& node) const
{
    auto* plugin = dynamic_cast<juce::AudioPluginInstance*>(node.getProcessor());
    if (plugin == nullptr)
        return nullptr;

    auto filter = std::make_unique<juce::XmlElement>("FILTER");
    filter->setAttribute("uid", juce::String(node.nodeID.uid));
    filter->setAttribute("x", node.properties["x"].toString());
    filter->setAttribute("y", node.properties["y"].toString());
    for (int t = 0; t < kNumPluginWindowTypes; ++t) {
        const auto type = PluginWindowType(t);
        if (!node.properties.contains(openPropertyKey(type)))
            continue;
        filter->setAttribute(lastXPropertyKey(type), node.properties[lastXPropertyKey(type)].toString());
        filter->setAttribute(lastYPropertyKey(type), node.properties[lastYPropertyKey(type)].toString());
        filter->setAttribute(openPropertyKey(type), node.properties[openPropertyKey(type)].toString());
    }

    filter->addChildElement(plugin->getPluginDescription().createXml().release());
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    filter->createNewChildElement("STATE")->addTextElement(state.toBase64Encoding());
    filter->addChildElement(BusLayoutXml::create(*plugin).release());
    return filter;
}

std::unique_ptr<juce::XmlElement> PluginGraph::buildGraphXml() const
{
    auto document = std::make_unique<juce::XmlElement>("FILTERGRAPH");
    for (auto* node : graph.getNodes())
        if (auto filter = createFilterXml(*node))
            document->addChildElement(filter.release());
    for (const auto& connection : graph.getConnections()) {
        auto* element = document->createNewChildElement("CONNECTION");
        element->setAttribute("srcFilter", juce::String(connection.source.nodeID.uid));
        element->setAttribute("srcChannel", connection.source.channelIndex);
        element->setAttribute("dstFilter", juce::String(connection.destination.nodeID.uid));
        element->setAttribute("dstChannel", connection.destination.channelIndex);
    }
    return document;
}

void PluginGraph::applyGraphXml(const juce::XmlElement& document)
{
    // The new effect's plug-ins are made while the old effect still plays
    // (making a VST3 or LV2 plug-in loads and starts it, which can take a
    // while); the old effect stops only once they are ready, so the silence
    // between the two covers setting the new nodes up, not loading them.
    // Made, they are not yet touched: a built-in node's settings go to the
    // component that the old effect's node may still be playing.
    struct Made {
        const juce::XmlElement* filter;
        NodeID uid;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
    std::vector<Made> made;
    std::set<juce::uint32> identifiers;
    int filters = 0;
    for (auto* filter : document.getChildWithTagNameIterator("FILTER")) {
        if (++filters > kMaxNodes)
            break;
        const auto uid = nodeIdAttribute(*filter, "uid");
        if (!uid || !identifiers.insert(uid->uid).second)
            continue;
        if (auto instance = createInstanceFor(*filter))
            made.push_back({filter, *uid, std::move(instance)});
    }

    clearGraph();
    for (auto& [filter, uid, instance] : made) {
        addNodeFromFilter(*filter, uid, std::move(instance));
        changed();
    }
    int connections = 0;
    for (auto* element : document.getChildWithTagNameIterator("CONNECTION")) {
        if (++connections > kMaxConnections)
            break;
        const auto source = nodeIdAttribute(*element, "srcFilter");
        const auto destination = nodeIdAttribute(*element, "dstFilter");
        const int sourceChannel = element->getIntAttribute("srcChannel", -1);
        const int destinationChannel = element->getIntAttribute("dstChannel", -1);
        if (!source || !destination || !isPlausibleChannel(sourceChannel) || !isPlausibleChannel(destinationChannel))
            continue;
        graph.addConnection({{*source, sourceChannel}, {*destination, destinationChannel}}, Graph::UpdateKind::async);
    }
    // The one rebuild of the rendering sequence, now that all is in place.
    graph.removeIllegalConnections(Graph::UpdateKind::sync);
}

std::unique_ptr<juce::AudioPluginInstance> PluginGraph::createInstanceFor(const juce::XmlElement& filter)
{
    auto description = firstDescription(filter);
    if (!description || !PluginFileRules::confine(*description, vstFolder()))
        return nullptr;
    juce::String error;
    return formatManager.createPluginInstance(*description, graph.getSampleRate(), graph.getBlockSize(), error);
}

void PluginGraph::addNodeFromFilter(const juce::XmlElement& filter, NodeID uid,
                                    std::unique_ptr<juce::AudioPluginInstance> instance)
{
    const auto formatName = instance->getPluginDescription().pluginFormatName;
    if (auto* layout = filter.getChildByName("LAYOUT"))
        BusLayoutXml::restore(*instance, *layout);

    auto node = graph.addNode(std::move(instance), uid, Graph::UpdateKind::async);
    if (node == nullptr)
        return;
    auto* processor = node->getProcessor();
    latencyFollower.follow(*processor);
    if (auto* state = filter.getChildByName("STATE")) {
        juce::MemoryBlock bytes;
        if (bytes.fromBase64Encoding(state->getAllSubText()) && bytes.getSize() > 0)
            processor->setStateInformation(bytes.getData(), int(bytes.getSize()));
    }
    if (auto* parameters = filter.getChildByName("PARAMETERS")) {
        if (formatName == "LV2")
            applyLv2Parameters(*processor, *parameters, graph.getSampleRate(), graph.getBlockSize());
        else
            NodeParameters::apply(*processor, *parameters);
    }

    node->properties.set("x", filter.getDoubleAttribute("x"));
    node->properties.set("y", filter.getDoubleAttribute("y"));
    for (int t = 0; t < kNumPluginWindowTypes; ++t) {
        const auto type = PluginWindowType(t);
        if (!filter.hasAttribute(openPropertyKey(type).toString()))
            continue;
        for (const auto& key : {lastXPropertyKey(type), lastYPropertyKey(type), openPropertyKey(type)})
            node->properties.set(key, filter.getIntAttribute(key.toString()));
        if (filter.getIntAttribute(openPropertyKey(type).toString()) != 0)
            if (auto* window = openPluginWindow(node->nodeID, type))
                window->toFront(true);
    }
}

} // namespace graph
