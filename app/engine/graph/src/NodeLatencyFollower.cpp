/*
 * Watches node processors for latency changes and coalesces them through an async update. On that
 * update it calls the rebuild callback only when the list of node IDs and their latencies differs
 * from the last one recorded.
 */
#include "graph/NodeLatencyFollower.h"

namespace headset::graph {

NodeLatencyFollower::NodeLatencyFollower(juce::AudioProcessorGraph& g, std::function<void()> r)
    : graph(g), rebuild(std::move(r)) {
}

NodeLatencyFollower::~NodeLatencyFollower() {
    cancelPendingUpdate();
    // Removes this listener from every processor still in the graph, after cancelling any pending
    // update.
    for (auto* node : graph.getNodes())
        node->getProcessor()->removeListener(this);
}

void NodeLatencyFollower::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) {
    if (details.latencyChanged)
        triggerAsyncUpdate();
}

std::vector<std::pair<juce::uint32, int>> NodeLatencyFollower::currentLatencies() const {
    std::vector<std::pair<juce::uint32, int>> latencies;
    for (auto* node : graph.getNodes())
        latencies.emplace_back(node->nodeID.uid, node->getProcessor()->getLatencySamples());
    return latencies;
}

void NodeLatencyFollower::handleAsyncUpdate() {
    auto latencies = currentLatencies();
    // The lists are compared in the graph's node order, so a node added or removed also counts as
    // a change.
    if (latencies == latenciesSeen)
        return;
    latenciesSeen = std::move(latencies);
    rebuild();
}

} // namespace headset::graph
