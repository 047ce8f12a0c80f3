/*
 * Keeps parallel audio paths of different latency in step by inserting AlignmentDelay nodes into
 * the graph. planFor works out from the effect's own connections how far each source output lags
 * behind the latest input of each destination. presentIn reads back what the graph currently
 * holds, folding alignment nodes into delay entries, and effectConnections collapses alignment
 * nodes back into plain source-to-destination links. align compares the plan with the graph and,
 * on any difference, replaces every alignment node and rewires the graph. HistoryLender hands the
 * old nodes' delay histories to new nodes on the same signal. All graph edits are queued
 * asynchronously.
 */
#include "graph/PathAlignment.h"

#include "graph/AlignmentDelay.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

namespace headset::graph {

namespace {

using Graph = juce::AudioProcessorGraph;
using NodeID = Graph::NodeID;
using NodeAndChannel = Graph::NodeAndChannel;
using Connection = Graph::Connection;

AlignmentDelay* alignmentOf(const Graph::Node* node) {
    return node != nullptr ? dynamic_cast<AlignmentDelay*>(node->getProcessor()) : nullptr;
}

// What a delayed output carries, the same across effects for the same
// source: the plug-in (the graph's microphone node, a built-in component,
// a hosted plug-in) and its channel.
juce::String signalOf(const Graph::Node& node, int channel) {
    auto* processor = node.getProcessor();
    const auto* plugin = dynamic_cast<juce::AudioPluginInstance*>(processor);
    const auto source = plugin != nullptr ? plugin->getPluginDescription().createIdentifierString()
                                          : processor->getName();
    return source + "#" + juce::String(channel);
}

// An output of a node and the samples it is delayed by (a plan maps it to
// the inputs it reaches).
struct DelayedOutput {
    NodeAndChannel source;
    int samples = 0;
    // Ordering by source and then by samples lets one output hold several entries, one per
    // distinct delay, and each entry becomes its own alignment node.
    bool operator<(const DelayedOutput& other) const {
        return std::tie(source, samples) < std::tie(other.source, other.samples);
    }
    bool operator==(const DelayedOutput& other) const { return source == other.source && samples == other.samples; }
};
using DelayPlan = std::map<DelayedOutput, std::set<NodeAndChannel>>;

struct Realisation {
    DelayPlan delays;
    std::set<Connection> direct;
    std::size_t alignmentNodes = 0; // one per delayed output; more in the graph: some left over
    // The alignment node count is part of equality, so leftover alignment nodes, even unconnected
    // ones, make the graph differ from any plan.
    bool operator==(const Realisation& other) const {
        return delays == other.delays && direct == other.direct && alignmentNodes == other.alignmentNodes;
    }
};

// Where each node's output stands in time, in samples after the graph's
// input: the latest of its sources plus its own latency, as the
// framework's graph reckons it. A node in a feedback loop counts its
// unfinished sources as 0, as the framework does.
class Arrivals {
public:
    // Only the set of nodes feeding each destination is kept, because channels do not matter for
    // timing.
    Arrivals(const Graph& g, const std::vector<Connection>& connections) : graph(g) {
        for (const auto& c : connections)
            sources[c.destination.nodeID].insert(c.source.nodeID);
    }

    int atInputOf(NodeID node) {
        int latest = 0;
        for (const auto source : sources[node])
            latest = juce::jmax(latest, atOutputOf(source));
        return latest;
    }

    int atOutputOf(NodeID node) {
        if (const auto known = output.find(node); known != output.end())
            return known->second;
        // Marking 0 before recursing ends the recursion on a cycle: a node reached again while its
        // own arrival is still being worked out reads 0.
        output[node] = 0; // reached again before it is known: a loop
        const auto* n = graph.getNodeForId(node);
        // Example: mic (latency 0) feeds A (latency 64) and the output node, and A also feeds the
        // output node. A's output arrives at 0 + 64, so atInputOf(output) is max(0, 64) = 64.
        const int arrival = atInputOf(node) + (n != nullptr ? n->getProcessor()->getLatencySamples() : 0);
        output[node] = arrival;
        return arrival;
    }

private:
    const Graph& graph;
    std::map<NodeID, std::set<NodeID>> sources;
    std::map<NodeID, int> output;
};

Realisation planFor(const Graph& graph, const std::vector<Connection>& connections) {
    Realisation plan;
    Arrivals arrivals(graph, connections);
    for (const auto& c : connections) {
        // MIDI is never delayed. For audio, behind is how much earlier this source's output
        // arrives than the destination's latest input. In the example above, mic→output gives 64 −
        // 0 = 64 and gets a delay, while A→output gives 64 − 64 = 0 and stays direct.
        const int behind = c.source.isMIDI() ? 0
                                             : arrivals.atInputOf(c.destination.nodeID) -
                                                   arrivals.atOutputOf(c.source.nodeID);
        if (behind > 0)
            plan.delays[{c.source, behind}].insert(c.destination);
        else
            plan.direct.insert(c);
    }
    // One alignment node for each distinct source output and delay, shared by all of that entry's
    // destinations.
    plan.alignmentNodes = plan.delays.size();
    return plan;
}

Realisation presentIn(const Graph& graph) {
    Realisation present;
    // If an alignment node has several inputs, the last one listed is taken as its source.
    std::map<NodeID, NodeAndChannel> feeding; // alignment node -> its source
    for (const auto& c : graph.getConnections())
        if (alignmentOf(graph.getNodeForId(c.destination.nodeID)) != nullptr)
            feeding[c.destination.nodeID] = c.source;
    for (const auto& c : graph.getConnections()) {
        const auto* delay = alignmentOf(graph.getNodeForId(c.source.nodeID));
        if (delay == nullptr) {
            // Links into an alignment node are represented by its delay entry, so only links that
            // touch no alignment node count as direct.
            if (alignmentOf(graph.getNodeForId(c.destination.nodeID)) == nullptr)
                present.direct.insert(c);
            continue;
        }
        // Entries are keyed by the feeding source and the node's own delaySamples, the same keys
        // planFor uses, so the two realisations can be compared.
        if (const auto source = feeding.find(c.source.nodeID); source != feeding.end())
            present.delays[{source->second, delay->delaySamples()}].insert(c.destination);
    }
    // Every alignment node is counted here, including any with no input or output.
    for (auto* node : graph.getNodes())
        present.alignmentNodes += alignmentOf(node) != nullptr ? 1 : 0;
    return present;
}

// Hands out the histories of replaced alignment nodes, each once: one on
// the same signal that holds the new delay, the same delay first.
class HistoryLender {
public:
    void offer(const Graph::Node::Ptr& node) {
        // The lent set stops a node that is offered twice, once as a former node and once as a
        // current one, from being offered twice.
        if (auto* delay = alignmentOf(node.get()))
            if (lent.insert(delay).second)
                offered.push_back(delay);
    }

    std::shared_ptr<AlignmentDelay::History> lend(const juce::String& signal, int samples) {
        AlignmentDelay* best = nullptr;
        for (auto* delay : offered)
            if (delay->signal() == signal && delay->canLendHistoryFor(samples) &&
                (best == nullptr || delay->delaySamples() == samples))
                best = delay;
        if (best == nullptr)
            return nullptr;
        // Removing it from the offered list means each history goes to at most one new node.
        offered.erase(std::find(offered.begin(), offered.end(), best));
        return best->history();
    }

private:
    std::vector<AlignmentDelay*> offered;
    std::set<AlignmentDelay*> lent;
};

} // namespace

bool PathAlignment::isAlignmentNode(const Graph::Node& node) {
    return alignmentOf(&node) != nullptr;
}

std::vector<Connection> PathAlignment::effectConnections(const Graph& graph) {
    const auto present = presentIn(graph);
    std::set<Connection> all(present.direct.begin(), present.direct.end());
    for (const auto& [delayed, destinations] : present.delays)
        for (const auto& destination : destinations)
            all.insert({delayed.source, destination});
    return {all.begin(), all.end()};
}

bool PathAlignment::align(Graph& graph, const std::vector<Graph::Node::Ptr>& formerNodes) {
    const auto present = presentIn(graph);
    // The plan is taken from the effect's links with alignment nodes folded out, so existing
    // alignment nodes do not count in the arrival times.
    const auto plan = planFor(graph, effectConnections(graph));
    // Nothing is edited when the graph already matches the plan, and false tells the caller the
    // graph was left as it is.
    if (plan == present)
        return false;

    // Every edit below is queued with async updates, so the graph's rendering is rebuilt later
    // instead of on each edit.
    constexpr auto deferred = Graph::UpdateKind::async;
    HistoryLender histories;
    for (const auto& node : formerNodes)
        histories.offer(node);
    std::vector<NodeID> replaced;
    for (auto* node : graph.getNodes())
        if (isAlignmentNode(*node)) {
            histories.offer(node);
            replaced.push_back(node->nodeID);
        }
    // Every alignment node is replaced rather than patched; a replacement can take over an old
    // node's history through the lender.
    for (const auto id : replaced)
        graph.removeNode(id, deferred);
    // Direct links are changed only where the graph and the plan differ, so links both already
    // share are left alone.
    for (const auto& c : present.direct)
        if (plan.direct.count(c) == 0)
            graph.removeConnection(c, deferred);
    for (const auto& c : plan.direct)
        if (present.direct.count(c) == 0)
            graph.addConnection(c, deferred);

    for (const auto& [delayed, destinations] : plan.delays) {
        const auto* sourceNode = graph.getNodeForId(delayed.source.nodeID);
        if (sourceNode == nullptr)
            continue;
        const auto signal = signalOf(*sourceNode, delayed.source.channelIndex);
        auto delay = std::make_unique<AlignmentDelay>(delayed.samples, signal, histories.lend(signal, delayed.samples));
        // The new delay gets the graph's current rate and block size before it is added.
        delay->setRateAndBufferSizeDetails(graph.getSampleRate(), graph.getBlockSize());
        delay->prepareToPlay(graph.getSampleRate(), graph.getBlockSize());
        const auto node = graph.addNode(std::move(delay), {}, deferred);
        // If the node or its input link cannot be made, the source is connected straight to each
        // destination and no alignment node remains for this entry.
        if (node == nullptr || !graph.addConnection({delayed.source, {node->nodeID, 0}}, deferred)) {
            // Left to the framework's own alignment.
            if (node != nullptr)
                graph.removeNode(node->nodeID, deferred);
            for (const auto& destination : destinations)
                graph.addConnection({delayed.source, destination}, deferred);
            continue;
        }
        for (const auto& destination : destinations)
            graph.addConnection({{node->nodeID, 0}, destination}, deferred);
    }
    // True means edits to the graph were queued.
    return true;
}

} // namespace headset::graph
