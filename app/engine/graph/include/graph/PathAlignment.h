#pragma once
// Delay compensation of our own for an effect's graph. Where paths of
// different latency meet at a node's input (a dry voice beside the voice
// changer's 912 samples), the shorter path goes through an AlignmentDelay
// node that makes up the difference. The framework's graph would otherwise
// align them itself, with delay lines inside each rendering it builds;
// every rebuild (each effect switch, even to the same effect) would start
// those empty and the dry path would go silent for the difference. Our
// nodes outlive a rendering, and a node replacing another on the same
// signal continues its history, so a switch between two such effects plays
// the dry path on without a gap. The graph's latency stays the longest
// path's, as before.
//
// The effect itself never sees the alignment nodes: its document lists a
// delayed path as the one connection it stands for (effectConnections).
//
// Threads: message thread. The edits are deferred (the framework rebuilds
// the rendering at the message loop's next turn, or at the next rebuild
// asked for at once).
#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace headset::graph {

class PathAlignment {
public:
    using Graph = juce::AudioProcessorGraph;

    static bool isAlignmentNode(const Graph::Node& node);

    // The graph's connections as the effect has them: a path through an
    // alignment node as the one connection it delays, in the framework's
    // connection order.
    static std::vector<Graph::Connection> effectConnections(const Graph& graph);

    // Puts alignment nodes where paths of different latency meet, for the
    // nodes' latencies as they are now, and takes out those no longer
    // right. A new alignment node continues the history of one it replaces
    // on the same signal (one of the graph's own, or of `formerNodes`:
    // alignment nodes just taken out with the effect they served). Leaves
    // the graph alone, and returns false, when it is aligned already.
    static bool align(Graph& graph, const std::vector<Graph::Node::Ptr>& formerNodes = {});
};

} // namespace headset::graph
