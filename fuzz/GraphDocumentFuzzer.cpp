// Feeds arbitrary bytes to the effect document's load path as a decrypted
// effect file, with the real "Internal" format (its wrappers over an empty
// component holder), and once more through the cipher as a whole file.
// Whatever the bytes, loading ends in a refusal or a graph whose document
// can be built again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graph/GraphFileCipher.h"
#include "graph/PluginGraph.h"
#include "internalformat/InternalPluginFormat.h"

using namespace headset;

namespace {

struct Harness {
    Harness() {
        formats.addFormat(new internalformat::InternalPluginFormat(holder));
        graph = std::make_unique<graph::PluginGraph>(formats, juce::File("/nonexistent-app"), key, nullptr);
    }
    juce::ScopedJuceInitialiser_GUI juce;
    components::ComponentPlugins holder{[](components::ComponentSlot, const juce::PluginDescription&, double, int) {
        return std::unique_ptr<juce::AudioPluginInstance>();
    }};
    juce::AudioPluginFormatManager formats;
    graph::GraphFileKey key = graph::GraphFileKey::fromHex("0123456789abcdef01234567");
    std::unique_ptr<graph::PluginGraph> graph;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    const juce::MemoryBlock bytes(data, size);
    if (harness.graph->loadPlainDocument(bytes).wasOk()) {
        if (harness.graph->graph.getNumNodes() > graph::PluginGraph::kMaxNodes)
            std::abort();
        if (harness.graph->buildGraphXml() == nullptr)
            std::abort();
    }
    if (const auto plain = graph::GraphFileCipher(harness.key).decrypt(bytes))
        harness.graph->loadPlainDocument(*plain);
    // The document's later steps (posted to the message thread).
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    return 0;
}
