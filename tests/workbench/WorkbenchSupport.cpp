#include "WorkbenchSupport.h"

#include "graph/GraphFileCipher.h"

namespace workbench_test {

std::unique_ptr<components::ComponentPlugins> makeOffsetHolder()
{
    auto holder = std::make_unique<components::ComponentPlugins>(
        [](components::ComponentSlot, const juce::PluginDescription&, double,
           int) -> std::unique_ptr<juce::AudioPluginInstance> { return std::make_unique<OffsetComponent>("stand-in"); });
    holder->loadComponentPlugins(juce::File("/nowhere"));
    return holder;
}

void writeEffect(const juce::File& folder, const graph::GraphFileKey& key, const juce::String& name,
                 const juce::String& plainDocument)
{
    const auto file = folder.getChildFile("effect").getChildFile(name + ".efx");
    file.getParentDirectory().createDirectory();
    const auto sealed = graph::GraphFileCipher(key).encrypt(plainDocument);
    file.replaceWithData(sealed.getData(), sealed.getSize());
}

static const char* const kInputOutput =
    "<FILTER uid=\"1\" x=\"0.5\" y=\"0.05\"><PLUGIN name=\"麦克风声音\" format=\"Internal\"/></FILTER>"
    "<FILTER uid=\"2\" x=\"0.5\" y=\"0.95\"><PLUGIN name=\"输出到播放或录音\" format=\"Internal\"/></FILTER>";

juce::String passThroughDocument()
{
    return juce::String::fromUTF8("<FILTERGRAPH>") + juce::String::fromUTF8(kInputOutput)
           + "<CONNECTION srcFilter=\"1\" srcChannel=\"0\" dstFilter=\"2\" dstChannel=\"0\"/>"
             "<CONNECTION srcFilter=\"1\" srcChannel=\"0\" dstFilter=\"2\" dstChannel=\"1\"/></FILTERGRAPH>";
}

juce::String voiceChangerDocument()
{
    return juce::String::fromUTF8("<FILTERGRAPH>") + juce::String::fromUTF8(kInputOutput)
           + juce::String::fromUTF8("<FILTER uid=\"3\"><PLUGIN name=\"另类变声\" format=\"Internal\"/></FILTER>")
           + "<CONNECTION srcFilter=\"1\" srcChannel=\"0\" dstFilter=\"3\" dstChannel=\"0\"/>"
             "<CONNECTION srcFilter=\"1\" srcChannel=\"0\" dstFilter=\"3\" dstChannel=\"1\"/>"
             "<CONNECTION srcFilter=\"3\" srcChannel=\"0\" dstFilter=\"2\" dstChannel=\"0\"/>"
             "<CONNECTION srcFilter=\"3\" srcChannel=\"1\" dstFilter=\"2\" dstChannel=\"1\"/></FILTERGRAPH>";
}

double zeroCrossingFrequency(const std::vector<float>& s, double sampleRate)
{
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (first < 0)
                first = int(i);
            last = int(i);
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * sampleRate / double(last - first) : 0.0;
}

} // namespace workbench_test
