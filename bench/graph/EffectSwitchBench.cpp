// Replacing the playing effect with another shipped one, as a choice on the
// microphone page does: PluginGraph::loadDocument on a graph that is
// prepared at 48 kHz in the headset link's 240-sample blocks, with the real
// component plug-ins behind the built-in nodes. One iteration is one switch
// from "default" to the effect named by the benchmark ("default" is loaded
// back with the timer paused).
//
// switchTo: the whole load, on the message thread, and the message loop
// until the graph has built the new effect's rendering (its one deferred
// rebuild). The old effect plays all along; this is how long after the
// choice the new one starts.
// dryPathSwitch: the same from one user's effect with a dry path beside
// the voice changer (the microphone itself on output 1, which the graph
// delays by the voice changer's latency with a node of its own) to another
// or the same: the alignment's part is finding the paths' latencies and
// handing the delay's history to the new effect's node.
// settingsBetweenBlocks: the one step of a switch the audio thread can wait
// for: the voice changer's settings of the effect written under the
// callback lock (the graph's sequences are handed over without a lock the
// audio thread waits on).
//
// Run under Xvfb (plug-in hosting needs a display):
//   xvfb-run -a build/release/bench/graph/effect_switch_bench
#include <benchmark/benchmark.h>

#include "components/ComponentPlugins.h"
#include "graph/GraphFileCipher.h"
#include "graph/GraphTextGuard.h"
#include "graph/PluginGraph.h"
#include "graph/SharedComponentSettings.h"
#include "internalformat/InternalPluginFormat.h"

#include <memory>

using namespace headset;

namespace {

struct Workbench {
    Workbench() {
        components.loadComponentPlugins(folder);
        formats.addDefaultFormats();
        formats.addFormat(new internalformat::InternalPluginFormat(components));
        document = std::make_unique<graph::PluginGraph>(formats, folder, graph::GraphFileKey::forApplication(folder));
        document->graph.setPlayConfigDetails(2, 2, 48000.0, 240);
        document->graph.prepareToPlay(48000.0, 240);
    }
    ~Workbench() {
        document.reset();
        components.shutdown();
    }
    void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(1); }
    // Runs the message loop until what was posted so far (the graph's
    // deferred rebuild among it) has run, one message at a time.
    void runPosted() {
        auto reached = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([reached] { *reached = true; });
        while (!*reached)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder{BUILT_DIR};
    components::ComponentPlugins components;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<graph::PluginGraph> document;
};

Workbench& workbench() {
    static Workbench instance;
    return instance;
}

void switchTo(benchmark::State& state, const char* name) {
    auto& w = workbench();
    const auto effect = w.folder.getChildFile("effect").getChildFile(juce::String::fromUTF8(name) + ".efx");
    const auto plain = w.folder.getChildFile("effect/default.efx");
    if (w.components.get(components::ComponentSlot::voiceChanger) == nullptr)
        state.SkipWithError("the component plug-ins are not built (comps/)");
    for (auto _ : state) {
        state.PauseTiming();
        if (w.document->loadDocument(plain).failed())
            state.SkipWithError("default.efx does not load");
        w.settle();
        state.ResumeTiming();
        if (w.document->loadDocument(effect).failed())
            state.SkipWithError("the effect does not load");
        w.runPosted();
        state.PauseTiming();
        state.counters["nodes"] = w.document->graph.getNumNodes();
        w.settle();
        state.ResumeTiming();
    }
}

// A shipped voice effect with output 1 taken from the microphone instead:
// a dry path beside the voice changer.
juce::MemoryBlock dryPathEffect(const Workbench& w, const char* name) {
    juce::MemoryBlock bytes;
    w.folder.getChildFile("effect").getChildFile(juce::String::fromUTF8(name) + ".efx").loadFileAsData(bytes);
    const auto plain = graph::GraphFileCipher(w.document->key()).decrypt(bytes);
    const auto document = plain ? graph::GraphTextGuard::parse(*plain) : nullptr;
    if (document == nullptr)
        return {};
    for (auto* connection : document->getChildWithTagNameIterator("CONNECTION"))
        if (connection->getIntAttribute("dstFilter") == 2 && connection->getIntAttribute("dstChannel") == 1) {
            connection->setAttribute("srcFilter", 1);
            connection->setAttribute("srcChannel", 0);
        }
    const auto text = document->toString();
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

void dryPathSwitch(benchmark::State& state, const char* from, const char* to) {
    auto& w = workbench();
    const auto fromDocument = dryPathEffect(w, from);
    const auto toDocument = dryPathEffect(w, to);
    if (fromDocument.isEmpty() || toDocument.isEmpty())
        state.SkipWithError("the effects do not decrypt");
    if (w.components.get(components::ComponentSlot::voiceChanger) == nullptr)
        state.SkipWithError("the component plug-ins are not built (comps/)");
    for (auto _ : state) {
        state.PauseTiming();
        if (w.document->loadPlainDocument(fromDocument).failed())
            state.SkipWithError("the first effect does not load");
        w.settle();
        state.ResumeTiming();
        if (w.document->loadPlainDocument(toDocument).failed())
            state.SkipWithError("the second effect does not load");
        w.runPosted();
        state.PauseTiming();
        state.counters["nodes"] = w.document->graph.getNumNodes();
        state.counters["latency"] = w.document->graph.getLatencySamples();
        w.settle();
        state.ResumeTiming();
    }
}

void settingsBetweenBlocks(benchmark::State& state, const char* name) {
    auto& w = workbench();
    const auto effect = w.folder.getChildFile("effect").getChildFile(juce::String::fromUTF8(name) + ".efx");
    if (w.document->loadDocument(effect).failed())
        state.SkipWithError("the effect does not load");
    w.settle();
    juce::MemoryBlock bytes;
    effect.loadFileAsData(bytes);
    const auto plain = graph::GraphFileCipher(w.document->key()).decrypt(bytes);
    const auto document = plain ? graph::GraphTextGuard::parse(*plain) : nullptr;
    if (document == nullptr) {
        state.SkipWithError("the effect does not decrypt");
        return;
    }
    graph::SharedComponentSettings settings;
    for (auto* filter : document->getChildWithTagNameIterator("FILTER"))
        if (auto* node = w.document->graph.getNodeForId(graph::PluginGraph::NodeID(juce::uint32(filter->getIntAttribute("uid")))))
            if (graph::SharedComponentSettings::forwardsToComponent(*node->getProcessor()))
                settings.add(*node->getProcessor(), *filter);
    juce::CriticalSection callbackLock;
    for (auto _ : state)
        settings.apply(&callbackLock);
}

} // namespace

BENCHMARK_CAPTURE(settingsBetweenBlocks, male_to_female, "变声/男变女")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(settingsBetweenBlocks, monster, "变声/怪兽")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(switchTo, pure_voice, "原声/纯原声")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(switchTo, male_to_female, "变声/男变女")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(switchTo, monster, "变声/怪兽")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(switchTo, telephone, "变声/电话效果")->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(dryPathSwitch, male_to_female_again, "变声/男变女", "变声/男变女")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dryPathSwitch, male_to_female_to_monster, "变声/男变女", "变声/怪兽")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
