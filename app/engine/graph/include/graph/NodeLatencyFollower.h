#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <utility>
#include <vector>

namespace headset::graph {

// Keeps a graph's delay compensation in step with its nodes' latencies.
// The JUCE graph reads each node's latency only when it rebuilds its
// rendering sequence, and a hosted plug-in may learn its own latency after
// it was prepared (a VST3 instance hears of it through the message thread).
// A node that reports a new latency therefore asks for one rebuild, run on
// the message thread by `rebuild`. Nodes also send "latency may have
// changed" with other news (the graph's I/O nodes do at every rebuild), so
// a rebuild happens only when some node's latency differs from what the
// last one saw.
//
// Threads: follow, the rebuild and destruction on the message thread; the
// nodes may report from any thread (the report only posts the rebuild).
class NodeLatencyFollower final : private juce::AudioProcessorListener, private juce::AsyncUpdater {
public:
    NodeLatencyFollower(juce::AudioProcessorGraph& graph, std::function<void()> rebuild);
    ~NodeLatencyFollower() override;

    // Listens to a node's processor; the node's removal ends it.
    void follow(juce::AudioProcessor& processor) { processor.addListener(this); }

    // The graph's rendering is (or is about to be) rebuilt from its nodes as
    // they are now: their present latencies need no rebuild of their own.
    void takeCurrentLatenciesAsBuilt() { latenciesSeen = currentLatencies(); }

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override;
    void handleAsyncUpdate() override;
    std::vector<std::pair<juce::uint32, int>> currentLatencies() const;

    juce::AudioProcessorGraph& graph;
    const std::function<void()> rebuild;
    std::vector<std::pair<juce::uint32, int>> latenciesSeen; // node id, samples; message thread
};

} // namespace headset::graph
