// The graph document: building it from the graph and restoring the graph
// from it.
#include "graph/PluginGraph.h"

#include "graph/BusLayoutXml.h"
#include "graph/NodeParameters.h"
#include "graph/PathAlignment.h"
#include "graph/PluginFileRules.h"
#include "graph/SharedComponentSettings.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace headset::graph {

namespace {

using Graph = juce::AudioProcessorGraph;

// Channel indices a connection may name: audio channels of any sensible
// plug-in, or the graph's MIDI channel.
bool isPlausibleChannel(int channel) {
    return (channel >= 0 && channel < 1024) || channel == Graph::midiChannelIndex;
}

// A node identifier as stored (unsigned decimal), or nothing for 0, a
// negative number or one beyond 32 bits.
std::optional<juce::AudioProcessorGraph::NodeID> nodeIdAttribute(const juce::XmlElement& element, const char* name) {
    const auto text = element.getStringAttribute(name).trim();
    if (text.isEmpty() || text.length() > 10 || !text.containsOnly("0123456789"))
        return std::nullopt;
    const auto value = text.getLargeIntValue();
    if (value <= 0 || value > juce::int64(0xffffffff))
        return std::nullopt;
    return juce::AudioProcessorGraph::NodeID(juce::uint32(value));
}

std::optional<juce::PluginDescription> firstDescription(const juce::XmlElement& filter) {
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
                        int blockSize) {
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

std::unique_ptr<juce::XmlElement> PluginGraph::createFilterXml(const Graph::Node& node) const {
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

std::unique_ptr<juce::XmlElement> PluginGraph::buildGraphXml() const {
    auto document = std::make_unique<juce::XmlElement>("FILTERGRAPH");
    for (auto* node : graph.getNodes())
        if (auto filter = createFilterXml(*node))
            document->addChildElement(filter.release());
    for (const auto& connection : PathAlignment::effectConnections(graph)) {
        auto* element = document->createNewChildElement("CONNECTION");
        element->setAttribute("srcFilter", juce::String(connection.source.nodeID.uid));
        element->setAttribute("srcChannel", connection.source.channelIndex);
        element->setAttribute("dstFilter", juce::String(connection.destination.nodeID.uid));
        element->setAttribute("dstChannel", connection.destination.channelIndex);
    }
    return document;
}

void PluginGraph::applyGraphXml(const juce::XmlElement& document) {
    // The new effect is made and set up completely while the old one plays
    // (making a VST3 or LV2 plug-in loads and starts it, which can take a
    // while): layouts, states, parameters, prepared at the graph's rate and
    // block size. Only the component instances behind built-in nodes are
    // left alone, since the old effect may be playing them. Then, between
    // two blocks, those get their settings, and the graph's content is
    // replaced without a rebuild of its rendering sequence. The edits leave
    // the framework's graph one deferred rebuild, which the message loop
    // runs once the whole effect is in place: the audio thread goes from the
    // old sequence straight to the new one at a block boundary, never
    // through an empty graph. The old nodes live on in the old sequence
    // until the graph lets it go on the message thread.
    //
    // That deferred rebuild is the only one. The framework cannot drop a
    // deferred rebuild once asked for, so an immediate rebuild here would be
    // followed by a second one from the message loop, the same work twice.
    //
    // Paths of different latency are aligned by delay nodes of ours
    // (PathAlignment), not by the framework's delay lines, which live in one
    // rendering and start empty in the next: the new effect's delay nodes
    // continue the histories of the old effect's on the same signals, so a
    // dry path beside the voice changer plays on through the switch.
    std::vector<IncomingNode> incoming;
    std::set<juce::uint32> identifiers;
    SharedComponentSettings componentSettings;
    int filters = 0;
    for (auto* filter : document.getChildWithTagNameIterator("FILTER")) {
        if (++filters > kMaxNodes)
            break;
        const auto uid = nodeIdAttribute(*filter, "uid");
        if (!uid || !identifiers.insert(uid->uid).second)
            continue;
        if (auto instance = createInstanceFor(*filter)) {
            setUpIncomingNode(*filter, *instance, componentSettings);
            incoming.push_back({filter, *uid, std::move(instance)});
        }
    }
    std::vector<Graph::Connection> connections;
    int connectionCount = 0;
    for (auto* element : document.getChildWithTagNameIterator("CONNECTION")) {
        if (++connectionCount > kMaxConnections)
            break;
        const auto source = nodeIdAttribute(*element, "srcFilter");
        const auto destination = nodeIdAttribute(*element, "dstFilter");
        const int sourceChannel = element->getIntAttribute("srcChannel", -1);
        const int destinationChannel = element->getIntAttribute("dstChannel", -1);
        if (!source || !destination || !isPlausibleChannel(sourceChannel) || !isPlausibleChannel(destinationChannel))
            continue;
        connections.push_back({{*source, sourceChannel}, {*destination, destinationChannel}});
    }

    componentSettings.apply(audioCallbackLock);

    ++documentGeneration;
    closeAllPluginWindows();
    std::vector<NodeID> previous;
    for (auto* node : graph.getNodes())
        previous.push_back(node->nodeID);
    // The old effect's alignment delays play on until the hand-over; the
    // new effect's continue their histories on the same signals.
    std::vector<Graph::Node::Ptr> formerAlignment;
    for (const auto id : previous) {
        auto node = graph.removeNode(id, Graph::UpdateKind::async);
        if (node != nullptr && PathAlignment::isAlignmentNode(*node))
            formerAlignment.push_back(node);
    }
    std::vector<std::pair<NodeID, const juce::XmlElement*>> added;
    for (auto& [filter, uid, instance] : incoming) {
        if (auto node = graph.addNode(std::move(instance), uid, Graph::UpdateKind::async)) {
            latencyFollower.follow(*node->getProcessor());
            restoreNodeProperties(*node, *filter);
            added.emplace_back(node->nodeID, filter);
        }
    }
    for (const auto& connection : connections)
        graph.addConnection(connection, Graph::UpdateKind::async);
    PathAlignment::align(graph, formerAlignment);
    // The deferred rebuild reads the nodes' latencies as they are now; only
    // a later change needs another.
    latencyFollower.takeCurrentLatenciesAsBuilt();
    changed();

    for (const auto& [id, filter] : added)
        openStoredWindows(id, *filter);
}

std::unique_ptr<juce::AudioPluginInstance> PluginGraph::createInstanceFor(const juce::XmlElement& filter) {
    auto description = firstDescription(filter);
    if (!description || !PluginFileRules::confine(*description, vstFolder()))
        return nullptr;
    juce::String error;
    return formatManager.createPluginInstance(*description, graph.getSampleRate(), graph.getBlockSize(), error);
}

void PluginGraph::setUpIncomingNode(const juce::XmlElement& filter, juce::AudioPluginInstance& instance,
                                    SharedComponentSettings& componentSettings) {
    if (auto* layout = filter.getChildByName("LAYOUT"))
        BusLayoutXml::restore(instance, *layout);
    if (SharedComponentSettings::forwardsToComponent(instance)) {
        componentSettings.add(instance, filter);
    } else {
        if (auto* state = filter.getChildByName("STATE")) {
            juce::MemoryBlock bytes;
            if (bytes.fromBase64Encoding(state->getAllSubText()) && bytes.getSize() > 0)
                instance.setStateInformation(bytes.getData(), int(bytes.getSize()));
        }
        if (auto* parameters = filter.getChildByName("PARAMETERS")) {
            if (instance.getPluginDescription().pluginFormatName == "LV2")
                applyLv2Parameters(instance, *parameters, graph.getSampleRate(), graph.getBlockSize());
            else
                NodeParameters::apply(instance, *parameters);
        }
    }
    // Prepared here, as the graph prepares its nodes: the graph prepares a
    // node only under an identifier it has not prepared before, and effects
    // reuse their identifiers. A built-in node's component is already
    // running at these settings when the old effect plays it, and then
    // preparing it again changes nothing.
    instance.setProcessingPrecision(instance.supportsDoublePrecisionProcessing() ? graph.getProcessingPrecision()
                                                                                 : juce::AudioProcessor::singlePrecision);
    instance.setRateAndBufferSizeDetails(graph.getSampleRate(), graph.getBlockSize());
    instance.prepareToPlay(graph.getSampleRate(), graph.getBlockSize());
}

void PluginGraph::restoreNodeProperties(Graph::Node& node, const juce::XmlElement& filter) {
    node.properties.set("x", filter.getDoubleAttribute("x"));
    node.properties.set("y", filter.getDoubleAttribute("y"));
    for (int t = 0; t < kNumPluginWindowTypes; ++t) {
        const auto type = PluginWindowType(t);
        if (!filter.hasAttribute(openPropertyKey(type).toString()))
            continue;
        for (const auto& key : {lastXPropertyKey(type), lastYPropertyKey(type), openPropertyKey(type)})
            node.properties.set(key, filter.getIntAttribute(key.toString()));
    }
}

void PluginGraph::openStoredWindows(NodeID id, const juce::XmlElement& filter) {
    for (int t = 0; t < kNumPluginWindowTypes; ++t) {
        const auto type = PluginWindowType(t);
        if (filter.getIntAttribute(openPropertyKey(type).toString()) != 0)
            if (auto* window = openPluginWindow(id, type))
                window->toFront(true);
    }
}

} // namespace headset::graph
