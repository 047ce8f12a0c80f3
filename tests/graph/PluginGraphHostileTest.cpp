// Effect files are shared between users: what a document names and how
// much of it there is must not load plug-ins from outside "vst", hang or
// crash. Each case gives a skipped node or a refused connection.
#include "GraphTestSupport.h"

using namespace headset;

namespace {

using graph_test::GraphFixture;
using graph_test::utf8;
using NodeID = juce::AudioProcessorGraph::NodeID;

using HostileGraph = GraphFixture;

juce::String filter(int uid, const juce::String& format, const juce::String& file, const juce::String& inner = {}) {
    return "<FILTER uid=\"" + juce::String(uid) + "\"><PLUGIN name=\"p\" format=\"" + format + "\" file=\"" + file + "\"/>" + inner + "</FILTER>";
}

std::unique_ptr<juce::XmlElement> document(const juce::String& body) {
    return juce::parseXML("<FILTERGRAPH>" + body + "</FILTERGRAPH>");
}

TEST_F(HostileGraph, PluginFilesLoadOnlyFromVstWhateverPathTheFileStores) {
    auto g = makeGraph();
    const auto vst = folder.getChildFile("vst");
    g->applyGraphXml(*document(filter(3, "VST3", "C:\\Users\\a\\Reverb.vst3") + filter(4, "VST3", "../../../etc/x.vst3") + filter(5, "VST3", "/home/u/..") + filter(6, "VST3", "") + filter(7, "LV2", "http://example.org/gain") + filter(8, "LV2", "/tmp/evil.lv2") + filter(9, "VST", "C:\\vst\\Delay.dll")));
    EXPECT_EQ(vst3->requested, (std::vector<juce::String>{vst.getChildFile("Reverb.vst3").getFullPathName(),
                                                          vst.getChildFile("x.vst3").getFullPathName()}));
    EXPECT_EQ(lv2->requested, std::vector<juce::String>{"http://example.org/gain"});
    for (int uid : {3, 4, 7})
        EXPECT_NE(g->graph.getNodeForId(NodeID(juce::uint32(uid))), nullptr) << uid;
    for (int uid : {5, 6, 8, 9})
        EXPECT_EQ(g->graph.getNodeForId(NodeID(juce::uint32(uid))), nullptr) << uid << " (VST cannot be hosted here)";
}

TEST_F(HostileGraph, APluginThatCannotBeMadeIsLeftOutWithItsConnections) {
    auto g = makeGraph();
    vst3->refuse = true;
    g->applyGraphXml(*document(filter(1, "Internal", "").replace("name=\"p\"", "name=\"" + utf8("麦克风声音") + "\"") + filter(3, "VST3", "Gone.vst3") + "<CONNECTION srcFilter=\"1\" srcChannel=\"0\" dstFilter=\"3\" dstChannel=\"0\"/>"));
    EXPECT_EQ(g->graph.getNumNodes(), 1);
    EXPECT_TRUE(g->graph.getConnections().empty());
}

TEST_F(HostileGraph, SizesIndicesAndEncodingsOutOfAllReasonAreSkipped) {
    auto g = makeGraph();
    juce::String body;
    const auto voice = utf8("另类变声");
    // Absurd bus indices and a bad layout text next to a sane one.
    body += "<FILTER uid=\"10\"><PLUGIN name=\"" + voice +
            "\" format=\"Internal\"/>"
            "<STATE>!!!not base64!!!</STATE>"
            "<LAYOUT><INPUTS><BUS index=\"2147483647\" layout=\"L R\"/><BUS index=\"-4\" layout=\"L R\"/>"
            "<BUS index=\"0\" layout=\"??\"/></INPUTS><OUTPUTS><BUS index=\"100000\" layout=\"C\"/></OUTPUTS></LAYOUT>"
            "</FILTER>";
    // Identifiers: duplicate, zero, negative, beyond int.
    for (const char* uid : {"10", "0", "-3", "99999999999"})
        body += "<FILTER uid=\"" + juce::String(uid) + "\"><PLUGIN name=\"" + voice + "\" format=\"Internal\"/></FILTER>";
    // Connections to missing nodes and channels out of range.
    body +=
        "<CONNECTION srcFilter=\"10\" srcChannel=\"0\" dstFilter=\"77\" dstChannel=\"0\"/>"
        "<CONNECTION srcFilter=\"10\" srcChannel=\"-1\" dstFilter=\"10\" dstChannel=\"0\"/>"
        "<CONNECTION srcFilter=\"10\" srcChannel=\"2000000000\" dstFilter=\"10\" dstChannel=\"1\"/>";
    // Thousands of nodes.
    for (int i = 0; i < 3000; ++i)
        body += "<FILTER uid=\"" + juce::String(1000 + i) + "\"><PLUGIN name=\"" + utf8("降噪B") + "\" format=\"Internal\"/></FILTER>";
    g->applyGraphXml(*document(body));

    auto* node = g->graph.getNodeForId(NodeID{10});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getProcessor()->getBusCount(true), 1);
    EXPECT_EQ(node->getProcessor()->getBusCount(false), 1);
    // Node 10, then the 3000 up to the cap (the four bad identifiers count).
    EXPECT_EQ(g->graph.getNumNodes(), graph::PluginGraph::kMaxNodes - 4);
    EXPECT_TRUE(g->graph.getConnections().empty());
}

} // namespace
