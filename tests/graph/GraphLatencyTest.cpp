// Delay compensation in an effect: a component with latency (the voice
// changer's delay) in parallel with a dry path. The graph must report the
// component's latency and delay the dry path to match, also when the
// component learns its latency only after being prepared.
#include "GraphTestSupport.h"

#include "MessageLoop.h"
#include "graph/PathAlignment.h"

#include <array>
#include <chrono>
#include <cmath>
#include <initializer_list>

using namespace headset;

namespace {

using namespace std::chrono_literals;
using components::ComponentSlot;
using graph_test::internalDescription;

// Delays each channel by `delay` samples; reports whatever latency the test
// gives it, as a hosted plug-in reports what its host last heard.
class DelayComponent final : public testsupport::StandInInstance {
public:
    DelayComponent() : StandInInstance("delay") {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override {
        for (int c = 0; c < buffer.getNumChannels() && c < 2; ++c) {
            auto* samples = buffer.getWritePointer(c);
            for (int i = 0; i < buffer.getNumSamples(); ++i) {
                auto& line = lines[std::size_t(c)];
                line[position[std::size_t(c)] % line.size()] = samples[i];
                samples[i] = line[(position[std::size_t(c)] + line.size() - std::size_t(delay)) % line.size()];
                ++position[std::size_t(c)];
            }
        }
    }
    using juce::AudioPluginInstance::processBlock;

    int delay = 0;

private:
    std::array<std::array<float, 4096>, 2> lines{};
    std::array<std::size_t, 2> position{};
};

class GraphLatency : public ::testing::Test {
protected:
    GraphLatency() {
        holder = std::make_unique<components::ComponentPlugins>(
            [](ComponentSlot slot, const juce::PluginDescription&, double,
               int) -> std::unique_ptr<juce::AudioPluginInstance> {
                if (slot == ComponentSlot::voiceChanger)
                    return std::make_unique<DelayComponent>();
                return nullptr;
            });
        holder->loadComponentPlugins(juce::File("/nowhere"));
        formats.addFormat(new internalformat::InternalPluginFormat(*holder));
    }

    DelayComponent& voice() { return dynamic_cast<DelayComponent&>(*holder->get(ComponentSlot::voiceChanger)); }

    // Microphone through the voice changer (node `voiceUid`) to output 0,
    // and straight to output 1.
    static juce::MemoryBlock parallelPaths(int voiceUid = 7) {
        return document({{1, 0}, {2, 1}, {voiceUid, 6}}, {{1, 0, voiceUid, 0},
                                                          {1, 0, voiceUid, 1},
                                                          {voiceUid, 0, 2, 0},
                                                          {1, 0, 2, 1}});
    }
    // The microphone straight to outputs 0 and 1.
    static juce::MemoryBlock plainPath() { return document({{1, 0}, {2, 1}}, {{1, 0, 2, 0}, {1, 0, 2, 1}}); }

    // Nodes as (uid, internal entry), connections as (source, channel,
    // destination, channel).
    static juce::MemoryBlock document(std::initializer_list<std::pair<int, int>> nodes,
                                      std::initializer_list<std::array<int, 4>> connections) {
        juce::XmlElement document("FILTERGRAPH");
        for (const auto& [uid, entry] : nodes) {
            auto* filter = document.createNewChildElement("FILTER");
            filter->setAttribute("uid", uid);
            filter->addChildElement(internalDescription(entry).createXml().release());
        }
        for (const auto& [src, sc, dst, dc] : connections) {
            auto* connection = document.createNewChildElement("CONNECTION");
            connection->setAttribute("srcFilter", src);
            connection->setAttribute("srcChannel", sc);
            connection->setAttribute("dstFilter", dst);
            connection->setAttribute("dstChannel", dc);
        }
        juce::MemoryOutputStream text;
        document.writeTo(text);
        return text.getMemoryBlock();
    }

    // Where an impulse at the microphone arrives on outputs 0 and 1, in
    // samples after it (-1: not within 4096 samples).
    static std::array<int, 2> arrivals(juce::AudioProcessorGraph& graph) {
        constexpr int kBlock = 480, kBlocks = 16;
        std::array<int, 2> found{-1, -1};
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < kBlocks; ++b) {
            buffer.clear();
            if (b == 4)
                buffer.setSample(0, 0, 1.0f);
            graph.processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    if (found[std::size_t(c)] < 0 && b >= 4 && buffer.getSample(c, i) > 0.5f)
                        found[std::size_t(c)] = (b - 4) * kBlock + i;
        }
        return found;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<components::ComponentPlugins> holder;
    juce::AudioPluginFormatManager formats;
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
};

TEST_F(GraphLatency, ParallelPathsStayAlignedAndTheGraphReportsTheComponentsLatency) {
    voice().delay = 300;
    voice().setLatencySamples(300);
    graph::PluginGraph document(formats, folder, graph::GraphFileKey::fromHex("00112233445566778899aabb"));
    ASSERT_TRUE(testloop::pumpUntil([&] { return document.graph.getNumNodes() == 2; }, 5s));
    ASSERT_TRUE(document.loadPlainDocument(parallelPaths()).wasOk());
    auto& g = document.graph;
    g.setPlayConfigDetails(2, 2, 48000.0, 480);
    g.prepareToPlay(48000.0, 480);
    EXPECT_EQ(g.getLatencySamples(), 300);
    EXPECT_EQ(arrivals(g), (std::array<int, 2>{300, 300}));
    // The dry path's delay is the graph's own node, which the effect's
    // document does not list: it saves as it was loaded.
    const auto saved = document.buildGraphXml();
    EXPECT_EQ(saved->getNumChildElements(), 3 + 4) << saved->toString();
    EXPECT_EQ(graph::PathAlignment::effectConnections(g).size(), 4u);
    ASSERT_TRUE(testloop::pumpUntil([&] { return !document.hasChangedSinceSaved(); }, 5s));

    // As a VST3 component does once prepared for the device's rate: its
    // host hears of the new latency later, on the message thread.
    voice().delay = 912;
    voice().setLatencySamples(912);
    EXPECT_TRUE(testloop::pumpUntil([&] { return g.getLatencySamples() == 912; }, 5s));
    EXPECT_EQ(arrivals(g), (std::array<int, 2>{912, 912}));
    EXPECT_FALSE(document.hasChangedSinceSaved()) << "a new latency is not an edit of the effect";
}

// An edit that parts the paths (the voice changer disconnected, as a new bus
// layout does) leaves nothing to align: the dry path's delay goes, and with
// it the graph's latency.
TEST_F(GraphLatency, AnEditThatPartsThePathsTakesTheDryPathsDelayAway) {
    voice().delay = 300;
    voice().setLatencySamples(300);
    graph::PluginGraph document(formats, folder, graph::GraphFileKey::fromHex("00112233445566778899aabb"));
    auto& g = document.graph;
    g.setPlayConfigDetails(2, 2, 48000.0, 480);
    g.prepareToPlay(48000.0, 480);
    ASSERT_TRUE(document.loadPlainDocument(parallelPaths()).wasOk());
    ASSERT_TRUE(testloop::pumpUntil([&] { return !document.hasChangedSinceSaved(); }, 5s));
    ASSERT_EQ(arrivals(g), (std::array<int, 2>{300, 300}));

    g.disconnectNode(juce::AudioProcessorGraph::NodeID(7));
    EXPECT_TRUE(testloop::pumpUntil([&] { return g.getLatencySamples() == 0; }, 5s));
    EXPECT_EQ(arrivals(g), (std::array<int, 2>{-1, 0}));
    EXPECT_EQ(g.getNumNodes(), 3) << "no alignment node left";
    EXPECT_EQ(graph::PathAlignment::effectConnections(g).size(), 1u);
}

// An effect chosen while another plays, in a graph already prepared: its
// nodes reuse the identifiers of the old ones, which the framework's graph
// takes for prepared. The new voice-changer node must still take the
// component's latency, or the dry path would no longer be delayed to match.
TEST_F(GraphLatency, AnEffectSwitchedToInAPlayingGraphKeepsItsPathsAligned) {
    voice().delay = 300;
    voice().setLatencySamples(300);
    graph::PluginGraph document(formats, folder, graph::GraphFileKey::fromHex("00112233445566778899aabb"));
    auto& g = document.graph;
    ASSERT_TRUE(document.loadPlainDocument(parallelPaths()).wasOk());
    g.setPlayConfigDetails(2, 2, 48000.0, 480);
    g.prepareToPlay(48000.0, 480);
    ASSERT_EQ(arrivals(g), (std::array<int, 2>{300, 300}));

    ASSERT_TRUE(document.loadPlainDocument(parallelPaths()).wasOk());
    // The new effect's rendering takes over from the message loop.
    ASSERT_TRUE(testloop::runPosted());
    EXPECT_EQ(g.getLatencySamples(), 300);
    EXPECT_EQ(arrivals(g), (std::array<int, 2>{300, 300}));
}

// What comes out of a playing graph while effects switch: a steady tone
// on the microphone, one block at a time, the message loop run after every
// block as an application's would between two audio callbacks.
class SwitchWhilePlaying {
public:
    static constexpr int kBlock = 480;
    // A run of exact zeros this long is silence; the tone never has two.
    static constexpr int kSilentRun = 48;

    explicit SwitchWhilePlaying(juce::AudioProcessorGraph& g) : graph(g) {}

    void play(int blocks) {
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < kBlock; ++i, ++sampleIndex) {
                buffer.setSample(0, i, float(0.5 * std::sin(0.0576 * double(sampleIndex))));
                buffer.setSample(1, i, 0.0f);
            }
            graph.processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i) {
                    zeroRun[std::size_t(c)] = buffer.getSample(c, i) == 0.0f ? zeroRun[std::size_t(c)] + 1 : 0;
                    if (zeroRun[std::size_t(c)] == kSilentRun)
                        ++silentRuns[std::size_t(c)];
                }
            // Twice: what the first round's messages post runs in the second.
            EXPECT_TRUE(testloop::runPosted());
            EXPECT_TRUE(testloop::runPosted());
        }
    }

    // Whether the last block is the tone delayed by `delay` samples on both outputs.
    bool lastBlockIsToneDelayedBy(int delay) const {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i) {
                const auto at = double(sampleIndex - kBlock + i - delay);
                if (std::abs(buffer.getSample(c, i) - float(0.5 * std::sin(0.0576 * at))) > 1.0e-5f)
                    return false;
            }
        return true;
    }

    std::array<int, 2> silentRuns{};

private:
    juce::AudioProcessorGraph& graph;
    juce::AudioBuffer<float> buffer{2, kBlock};
    juce::MidiBuffer midi;
    long sampleIndex = 0;
    std::array<int, 2> zeroRun{};
};

// Counts the rebuilds of a graph's rendering: the graph tells its I/O
// nodes about itself at every rebuild.
struct RebuildCounter final : juce::AudioProcessorListener {
    RebuildCounter(juce::AudioProcessorGraph& g, juce::uint32 ioNode)
        : node(g.getNodeForId(juce::AudioProcessorGraph::NodeID(ioNode))) {
        node->getProcessor()->addListener(this);
    }
    ~RebuildCounter() override { node->getProcessor()->removeListener(this); }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { ++rebuilds; }

    juce::AudioProcessorGraph::Node::Ptr node;
    int rebuilds = 0;
};

// The framework's graph rebuilds its rendering at every switch, and its
// own alignment of a dry path beside a latent node lives in that rendering:
// each switch, also to the same effect, would start it empty and the dry
// path would go silent for the voice changer's latency. The alignment is
// the graph's own node instead, whose history the next effect's node on the
// same signal continues. Only a switch that makes the dry path's delay
// longer (a voice effect after a plain one) has a stretch it cannot fill.
// Here the blocks are played between message loop rounds; an audio thread
// of its own could also play one between two rebuilds of the same round,
// so those are counted too.
TEST_F(GraphLatency, TheDryPathPlaysOnThroughASwitch) {
    struct Case {
        const char* what;
        juce::MemoryBlock from;
        int fromLatency;
        juce::MemoryBlock to;
        int dryRestarts;
    };
    const Case cases[] = {
        {"the same effect again", parallelPaths(7), 300, parallelPaths(7), 0},
        {"another effect (the voice changer under another node)", parallelPaths(7), 300, parallelPaths(8), 0},
        {"a voice effect after a plain one (the dry path's delay grows)", plainPath(), 0, parallelPaths(7), 1},
    };
    voice().delay = 300;
    voice().setLatencySamples(300);
    for (const auto& [what, from, fromLatency, to, dryRestarts] : cases) {
        SCOPED_TRACE(what);
        graph::PluginGraph document(formats, folder, graph::GraphFileKey::fromHex("00112233445566778899aabb"));
        juce::CriticalSection audioCallbackLock;
        document.setAudioCallbackLock(&audioCallbackLock);
        auto& g = document.graph;
        g.setPlayConfigDetails(2, 2, 48000.0, SwitchWhilePlaying::kBlock);
        g.prepareToPlay(48000.0, SwitchWhilePlaying::kBlock);
        ASSERT_TRUE(document.loadPlainDocument(from).wasOk());
        SwitchWhilePlaying playing(g);
        playing.play(8);
        ASSERT_TRUE(playing.lastBlockIsToneDelayedBy(fromLatency));

        playing.silentRuns = {};
        ASSERT_TRUE(document.loadPlainDocument(to).wasOk());
        RebuildCounter counter(g, 2);
        playing.play(16);
        EXPECT_EQ(playing.silentRuns[0], 0) << "the voice changer's path never restarts";
        EXPECT_EQ(playing.silentRuns[1], dryRestarts) << "the dry path";
        EXPECT_EQ(counter.rebuilds, 1);
        EXPECT_TRUE(playing.lastBlockIsToneDelayedBy(300));
        EXPECT_EQ(g.getLatencySamples(), 300);
    }
}

// The player releases the graph when the device stops and prepares it when
// it starts again: the dry path's delay then starts from silence, not with
// the voice from before the pause.
TEST_F(GraphLatency, NothingFromBeforeAPauseComesOutOfTheDryPath) {
    voice().delay = 300;
    voice().setLatencySamples(300);
    graph::PluginGraph document(formats, folder, graph::GraphFileKey::fromHex("00112233445566778899aabb"));
    auto& g = document.graph;
    g.setPlayConfigDetails(2, 2, 48000.0, SwitchWhilePlaying::kBlock);
    g.prepareToPlay(48000.0, SwitchWhilePlaying::kBlock);
    ASSERT_TRUE(document.loadPlainDocument(parallelPaths()).wasOk());
    SwitchWhilePlaying playing(g);
    playing.play(8);
    ASSERT_TRUE(playing.lastBlockIsToneDelayedBy(300));

    g.releaseResources();
    g.prepareToPlay(48000.0, SwitchWhilePlaying::kBlock);
    playing.silentRuns = {};
    playing.play(4);
    EXPECT_EQ(playing.silentRuns[1], 1) << "the dry path's first 300 samples after the pause";
}

} // namespace
