// The effect document: a new document, a saved effect re-opened, the load
// failures (the current graph untouched), safe saving, recent files, the
// readable parameters of the sources and the windows a file marks open.
#include "GraphTestSupport.h"

#include "MessageLoop.h"
#include "graph/GraphFileCipher.h"
#include "wrappers/MpPlugin.h"

#include <chrono>

using namespace headset;

namespace {

using namespace std::chrono_literals;
using components::ComponentSlot;
using graph::PluginGraph;
using graph::PluginWindowType;
using graph_test::component;
using graph_test::GraphFixture;
using graph_test::utf8;
using NodeID = juce::AudioProcessorGraph::NodeID;

using PluginGraphTest = GraphFixture;

// A graph as a user would build it: microphone through the voice changer
// (stereo) and de-noiser A into the output, with positions, window states,
// the voice changer's state and a mono output bus on the de-noiser.
void buildExampleGraph(GraphFixture& fixture, PluginGraph& g, components::ComponentPlugins& holder) {
    // The new document numbers the microphone node 1 and the output node 2, and this checks that
    // node 1 really is the microphone before anything is wired to it.
    const NodeID in{1}, out{2};
    ASSERT_EQ(g.graph.getNodeForId(in)->getProcessor()->getName(), utf8("麦克风声音"));
    // The two internal components get node IDs 7 and 12, which later tests look up for the voice
    // changer and the de-noiser.
    auto voice = fixture.addInternal(g, 6, 7);
    auto denoise = fixture.addInternal(g, 2, 12);
    ASSERT_NE(voice, nullptr);
    ASSERT_NE(denoise, nullptr);
    g.storeNodePosition(voice->nodeID, {0.25, 0.5});
    // Positions are kept inside 0..1 on each axis, so (1.5, -0.25) is stored as (1.0, 0.0), which
    // the reopen test reads back.
    g.storeNodePosition(denoise->nodeID, {1.5, -0.25}); // clamped
    // Window state lives in node properties named uiopen_, uiLastX_ and uiLastY_ followed by the
    // window type, and these are written out as FILTER attributes.
    voice->properties.set("uiopen_Generic", false);
    voice->properties.set("uiLastX_Generic", 120);
    voice->properties.set("uiLastY_Generic", 340);
    denoise->properties.set("uiopen_Debug", false);
    denoise->properties.set("uiLastX_Debug", -5);
    denoise->properties.set("uiLastY_Debug", 9);
    // The state holds two control bytes, so the round trip proves that binary state comes back
    // intact after saving and loading.
    component(holder, ComponentSlot::voiceChanger).state = "voice state \x01\x02";
    // Five connections are made: microphone channel 0 feeds both voice changer inputs, voice
    // changer channel 0 feeds the de-noiser, and both voice changer channels go to the output.
    // ASSERT_TRUE stops the test if the graph refuses any of them.
    for (const auto& [src, sc, dst, dc] : std::initializer_list<std::tuple<NodeID, int, NodeID, int>>{
             {in, 0, voice->nodeID, 0}, {in, 0, voice->nodeID, 1}, {voice->nodeID, 0, denoise->nodeID, 0}, {voice->nodeID, 0, out, 0}, {voice->nodeID, 1, out, 1}})
        ASSERT_TRUE(g.graph.addConnection({{src, sc}, {dst, dc}}));
}

TEST_F(PluginGraphTest, NewDocumentHoldsTheMicrophoneAndOutputNodesUnconnectedAndUnchanged) {
    auto g = makeGraph();
    // A fresh document holds exactly the two I/O nodes, with the microphone at index 0 and the
    // output at index 1.
    ASSERT_EQ(g->graph.getNumNodes(), 2);
    EXPECT_EQ(g->graph.getNode(0)->getProcessor()->getName(), utf8("麦克风声音"));
    EXPECT_EQ(g->graph.getNode(1)->getProcessor()->getName(), utf8("输出到播放或录音"));
    // The default layout places the microphone at the top centre and the output at the bottom
    // centre, in the 0..1 coordinate space.
    EXPECT_EQ(g->readNodePosition(g->graph.getNode(0)->nodeID), juce::Point<double>(0.5, 0.05));
    EXPECT_EQ(g->readNodePosition(g->graph.getNode(1)->nodeID), juce::Point<double>(0.5, 0.95));
    // An ID with no node reads as the default point (0, 0) instead of failing.
    EXPECT_EQ(g->readNodePosition(NodeID{99}), juce::Point<double>());
    EXPECT_TRUE(g->graph.getConnections().empty());
    // Creating the document does not count as an edit, so nothing asks to be saved.
    EXPECT_FALSE(g->hasChangedSinceSaved());
    EXPECT_EQ(g->getDocumentTitle(), "Unnamed");
    EXPECT_EQ(g->graph.getSampleRate(), 44100.0);
    // A block of 441 samples at 44100 Hz is exactly 10 ms of audio.
    EXPECT_EQ(g->graph.getBlockSize(), 441);
}

TEST_F(PluginGraphTest, SavedEffectReopensWithTheSameNodesStatesLayoutsAndConnections) {
    auto g = makeGraph();
    buildExampleGraph(*this, *g, *holder);
    auto* denoise = g->graph.getNodeForId(NodeID{12})->getProcessor();
    auto layout = denoise->getBusesLayout();
    // Disabling the de-noiser's first output bus gives a layout the file must record and restore;
    // setBusesLayout must accept it for the final check to mean anything.
    layout.getChannelSet(false, 0) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE(denoise->setBusesLayout(layout));
    // The XML built before saving is the reference that the reopened graph must match.
    const auto saved = g->buildGraphXml();

    const auto file = folder.getChildFile("mine.efx");
    ASSERT_TRUE(g->saveDocument(file).wasOk());
    // A size that is a whole number of 8-byte blocks shows the file went through the cipher and
    // was not written as plain text.
    ASSERT_EQ(file.getSize() % 8, 0);
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    EXPECT_FALSE(bytes.toString().contains("FILTERGRAPH")) << "the file is encrypted";
    // Counting every non-hidden entry in the folder, only the saved file may remain, so any
    // temporary file used during the save must be gone.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                           "*"),
              1)
        << "no temporary file is left";

    // Changing the shared component's state after saving proves that the load below writes the
    // saved state back and does not keep the current one.
    component(*holder, ComponentSlot::voiceChanger).state = "changed since";
    // makeGraph builds a second graph on the same component holder, so loading here drives the
    // same voice changer component.
    auto reopened = makeGraph();
    ASSERT_TRUE(reopened->loadDocument(file).wasOk());
    const auto restored = reopened->buildGraphXml();
    // isEquivalentTo with false compares attributes in any order; on failure both documents are
    // printed.
    EXPECT_TRUE(restored->isEquivalentTo(saved.get(), false))
        << saved->toString() << "\n----\n"
        << restored->toString();
    EXPECT_EQ(component(*holder, ComponentSlot::voiceChanger).state, "voice state \x01\x02");
    // The position read back is the clamped one from buildExampleGraph, since that is what the
    // file held.
    EXPECT_EQ(reopened->readNodePosition(NodeID{12}), juce::Point<double>(1.0, 0.0));
    EXPECT_EQ(reopened->graph.getNodeForId(NodeID{7})->properties["uiLastY_Generic"], juce::var(340));
    EXPECT_TRUE(reopened->graph.getNodeForId(NodeID{12})->getProcessor()->getBus(false, 0)->getCurrentLayout().isDisabled());
    EXPECT_EQ(reopened->graph.getConnections().size(), 5u);
    // Loading posts a settling message that clears the changed flag, so the message loop is pumped
    // before the flag is checked.
    testloop::pumpFor(50ms);
    EXPECT_FALSE(reopened->hasChangedSinceSaved());
}

// The workbench restores the stored effect right after making its graph,
// and a user may open an effect while a plug-in they added is still being
// created: the loaded effect must then hold its own nodes and no others
// (a second output node would also decide the graph's latency).
TEST_F(PluginGraphTest, ADocumentLoadedBeforeEarlierCreationsFinishHoldsOnlyItsOwnNodes) {
    auto source = makeGraph();
    buildExampleGraph(*this, *source, *holder);
    // The example graph's plain XML text is fed to loadPlainDocument, which skips the cipher, so
    // only the order of loading is tested.
    const auto text = source->documentText().toStdString();
    const juce::MemoryBlock plain(text.data(), text.size());
    // These are the microphone, output, voice changer and de-noiser; a node from the pending
    // Reverb creation must not appear.
    const std::vector<juce::uint32> expectedNodes{1, 2, 7, 12};

    struct Case {
        const char* what;
        bool pluginPending;
    };
    for (const auto& [what, pluginPending] : {Case{"right after the new document", false},
                                              Case{"while an added plug-in is created", true}}) {
        SCOPED_TRACE(what);
        // The graph is built directly instead of through makeGraph, so each case starts from its
        // own new document.
        graph::PluginGraph g(formats, folder, key);
        if (pluginPending) {
            juce::PluginDescription reverb;
            reverb.pluginFormatName = "VST3";
            reverb.fileOrIdentifier = folder.getChildFile("vst/Reverb.vst3").getFullPathName();
            reverb.name = "Reverb";
            // This asks for a plug-in node whose creation finishes later through the message loop,
            // so it is still pending when the document loads.
            g.addPluginNode(reverb, {0.3, 0.3});
        }
        ASSERT_TRUE(g.loadPlainDocument(plain).wasOk());
        // Creations asked for earlier were posted before the document's own
        // settling message, which clears the changed flag.
        ASSERT_TRUE(testloop::pumpUntil([&] { return !g.hasChangedSinceSaved(); }, 5s));
        std::vector<juce::uint32> nodes;
        for (auto* node : g.graph.getNodes())
            nodes.push_back(node->nodeID.uid);
        // The comparison is ordered, so it checks both which node IDs exist and the order the
        // graph lists them in.
        EXPECT_EQ(nodes, expectedNodes);
        EXPECT_EQ(g.graph.getConnections().size(), 5u);
        // Beyond the node IDs, the full XML must match the source graph, so the pending plug-in
        // left no trace.
        EXPECT_TRUE(g.buildGraphXml()->isEquivalentTo(source->buildGraphXml().get(), false));
    }
}

// Making a VST3 or LV2 plug-in can take long: the effect being replaced
// keeps playing until the new one's plug-ins are made.
TEST_F(PluginGraphTest, TheOldEffectPlaysUntilTheNewOnesPluginsAreMade) {
    auto g = makeGraph();
    buildExampleGraph(*this, *g, *holder);
    std::vector<int> nodesWhileCreating;
    // The hook runs while each VST3 plug-in is made and records how many nodes the graph holds at
    // that moment.
    vst3->whileCreating = [&] { nodesWhileCreating.push_back(g->graph.getNumNodes()); };
    // Two FILTER elements share uid 4, and the second one, Twin, must be skipped.
    const auto document = juce::parseXML(
        "<FILTERGRAPH><FILTER uid=\"3\"><PLUGIN name=\"Reverb\" format=\"VST3\" file=\"Reverb.vst3\"/></FILTER>"
        "<FILTER uid=\"4\"><PLUGIN name=\"Delay\" format=\"VST3\" file=\"Delay.vst3\"/></FILTER>"
        "<FILTER uid=\"4\"><PLUGIN name=\"Twin\" format=\"VST3\" file=\"Twin.vst3\"/></FILTER></FILTERGRAPH>");
    // applyGraphXml replaces the whole graph; this document holds no microphone or output node, so
    // none remain afterwards.
    g->applyGraphXml(*document);
    // There are two creations, Reverb and Delay, and each saw the old graph's four nodes (1, 2, 7
    // and 12) still in place, so the old nodes are removed only after the new plug-ins exist.
    EXPECT_EQ(nodesWhileCreating, (std::vector<int>{4, 4})) << "made beside the old effect's four nodes; "
                                                               "a repeated identifier is not made at all";
    ASSERT_EQ(g->graph.getNumNodes(), 2);
    // The first FILTER with a repeated uid wins, so node 4 is Delay and not Twin.
    EXPECT_EQ(g->graph.getNodeForId(NodeID{4})->getProcessor()->getName(), "Delay");
}

TEST_F(PluginGraphTest, TheDocumentHasTheFileLayoutInOrder) {
    auto g = makeGraph();
    buildExampleGraph(*this, *g, *holder);
    const auto xml = g->buildGraphXml();
    // The text starts with the UTF-8 XML declaration and carries no DOCTYPE line.
    EXPECT_TRUE(g->documentText().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE(g->documentText().contains("DOCTYPE"));
    // The four FILTER elements, one per node, come first, followed by five CONNECTION elements,
    // one per connection.
    ASSERT_EQ(xml->getNumChildElements(), 4 + 5);
    // Index 2 is the voice changer because the FILTER elements follow node order 1, 2, 7, 12.
    const auto* voice = xml->getChildElement(2);
    ASSERT_EQ(voice->getTagName(), "FILTER");
    // The attributes come in this fixed order: uid, then the position, then the window properties
    // stored on the node.
    const juce::StringArray attributes{"uid", "x", "y", "uiLastX_Generic", "uiLastY_Generic", "uiopen_Generic"};
    ASSERT_EQ(voice->getNumAttributes(), attributes.size());
    for (int i = 0; i < attributes.size(); ++i)
        EXPECT_EQ(voice->getAttributeName(i), attributes[i]);
    EXPECT_EQ(voice->getStringAttribute("uid"), "7");
    // A false boolean property is written as "0".
    EXPECT_EQ(voice->getStringAttribute("uiopen_Generic"), "0");
    EXPECT_EQ(voice->getChildElement(0)->getTagName(), "PLUGIN");
    EXPECT_EQ(voice->getChildElement(1)->getTagName(), "STATE");
    EXPECT_EQ(voice->getChildElement(2)->getTagName(), "LAYOUT");
    // The layout names each bus by its channel list, so the voice changer's stereo input and
    // output both read "L R".
    EXPECT_EQ(voice->getChildElement(2)->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()),
              "<LAYOUT><INPUTS><BUS index=\"0\" layout=\"L R\"/></INPUTS><OUTPUTS><BUS index=\"0\" layout=\"L R\"/>"
              "</OUTPUTS></LAYOUT>");
    // Index 4 is the first element after the four FILTERs, which makes it the first CONNECTION.
    const auto* connection = xml->getChildElement(4);
    EXPECT_EQ(connection->getTagName(), "CONNECTION");
    // Connection attributes start with the source node and end with the destination channel.
    EXPECT_EQ(connection->getAttributeName(0), "srcFilter");
    EXPECT_EQ(connection->getAttributeName(3), "dstChannel");
}

TEST_F(PluginGraphTest, FilesThatDoNotDecryptOrAreNotGraphsFailWithTheirTextAndTheGraphStays) {
    auto g = makeGraph();
    buildExampleGraph(*this, *g, *holder);
    // Every failed load below must leave the graph equal to this XML.
    const auto before = g->buildGraphXml();
    const auto otherKey = graph::GraphFileKey::fromHex("ffeeddccbbaa998877665544");

    struct Case {
        const char* name;
        juce::MemoryBlock bytes;
        const char* expected;
    };
    std::vector<Case> cases;
    // Empty, short, unencrypted and wrong-key files all fail before any XML is read, and they give
    // kReadFileError.
    cases.push_back({"empty", {}, PluginGraph::kReadFileError});
    // Seven bytes is not a whole 8-byte block.
    cases.push_back({"seven bytes", juce::MemoryBlock(7, true), PluginGraph::kReadFileError});
    // Sixteen bytes of plain XML are the right length for the cipher, but decrypting them gives no
    // usable text.
    cases.push_back({"not encrypted", juce::MemoryBlock("<FILTERGRAPH/>\0\0", 16), PluginGraph::kReadFileError});
    cases.push_back({"other key", graph::GraphFileCipher(otherKey).encrypt("<FILTERGRAPH/>"),
                     PluginGraph::kReadFileError});
    // A file that decrypts but holds no XML, or XML whose root is not FILTERGRAPH, gives
    // kNotAGraphError instead.
    cases.push_back({"not xml", graph::GraphFileCipher(key).encrypt("hello"), PluginGraph::kNotAGraphError});
    cases.push_back({"other root", graph::GraphFileCipher(key).encrypt("<EQ/>"), PluginGraph::kNotAGraphError});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder.getChildFile(juce::String(c.name) + ".efx");
        // Each case is written to its own file, so each load reads exactly these bytes.
        file.replaceWithData(c.bytes.getData(), c.bytes.getSize());
        const auto result = g->loadDocument(file);
        EXPECT_EQ(result.getErrorMessage(), c.expected);
        EXPECT_TRUE(g->buildGraphXml()->isEquivalentTo(before.get(), false));
    }
    // A file that does not exist gives the same read error as one that cannot be decrypted.
    EXPECT_EQ(g->loadDocument(folder.getChildFile("missing.efx")).getErrorMessage(), PluginGraph::kReadFileError);

    // Without a valid key nothing loads and nothing saves.
    PluginGraph keyless(formats, folder, graph::GraphFileKey(), nullptr);
    // The keyed graph saves a good file, so the keyless graph's load failure below comes from its
    // key and not from the file.
    ASSERT_TRUE(g->saveDocument(folder.getChildFile("good.efx")).wasOk());
    EXPECT_EQ(keyless.loadDocument(folder.getChildFile("good.efx")).getErrorMessage(),
              PluginGraph::kReadFileError);
    EXPECT_TRUE(keyless.saveDocument(folder.getChildFile("good.efx")).failed());
}

TEST_F(PluginGraphTest, AFailedSaveReportsItAndKeepsTheOldEffect) {
    auto g = makeGraph();
    const auto file = folder.getChildFile("kept.efx");
    // This first save produces the bytes that every failed save below must leave untouched.
    ASSERT_TRUE(g->saveDocument(file).wasOk());
    juce::MemoryBlock old;
    file.loadFileAsData(old);

    // Saving into a folder that does not exist fails without creating any of the missing folders.
    EXPECT_TRUE(g->saveDocument(folder.getChildFile("no/such/folder/x.efx")).failed());
    EXPECT_FALSE(folder.getChildFile("no").exists());
    folder.getChildFile("adir.efx").createDirectory();
    // A directory standing where the target file should be also makes the save fail.
    EXPECT_TRUE(g->saveDocument(folder.getChildFile("adir.efx")).failed());

    PluginGraph keyless(formats, folder, graph::GraphFileKey(), nullptr);
    const auto result = keyless.saveDocument(file);
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("no effect key")) << result.getErrorMessage();
    juce::MemoryBlock now;
    file.loadFileAsData(now);
    EXPECT_EQ(now, old);

    // A plug-in state so large that loading would refuse the file.
    buildExampleGraph(*this, *g, *holder);
    // 13 MiB of state grows by a third in base-64, to about 17.3 MiB, which is past the 16 MiB a
    // load accepts; the save refuses it so it never writes a file that cannot be reopened.
    component(*holder, ComponentSlot::voiceChanger).state.assign(13 * 1024 * 1024, 'x'); // 17 MiB in base-64
    const auto tooLarge = g->saveDocument(file);
    EXPECT_TRUE(tooLarge.failed());
    EXPECT_TRUE(tooLarge.getErrorMessage().contains("larger than 16 MiB")) << tooLarge.getErrorMessage();
    juce::MemoryBlock afterTooLarge; // loadFileAsData appends
    file.loadFileAsData(afterTooLarge);
    // The refused save left the earlier file in place.
    EXPECT_EQ(afterTooLarge, old);
    // The state is made small again so that the next save succeeds.
    component(*holder, ComponentSlot::voiceChanger).state = "voice state";

    // A successful save over it replaces it.
    ASSERT_TRUE(g->saveDocument(file).wasOk());
    file.loadFileAsData(now);
    EXPECT_NE(now, old);
}

TEST_F(PluginGraphTest, RecentFilesKeepTheTenLatestMostRecentFirst) {
    juce::PropertySet settings;
    // Recent files are kept in the property set passed to makeGraph.
    auto g = makeGraph(&settings);
    // Twelve files, e0 to e11, are opened in turn, which is two more than the list holds.
    for (int i = 0; i < 12; ++i)
        g->setLastDocumentOpened(folder.getChildFile("e" + juce::String(i) + ".efx"));
    // The list is stored as one path per line under kRecentFilesKey.
    const auto stored = juce::StringArray::fromLines(settings.getValue(PluginGraph::kRecentFilesKey));
    ASSERT_EQ(stored.size(), 10);
    EXPECT_EQ(stored[0], folder.getChildFile("e11.efx").getFullPathName());
    // With ten kept and the newest first, e11 heads the list and e2 ends it, so e0 and e1 are
    // dropped.
    EXPECT_EQ(stored[9], folder.getChildFile("e2.efx").getFullPathName());
    // The last document opened is the head of the list.
    EXPECT_EQ(g->getLastDocumentOpened(), folder.getChildFile("e11.efx"));
}

TEST_F(PluginGraphTest, ReadableParametersSetTheComponentAndUnlistedOnesGoToTheirDefault) {
    auto g = makeGraph();
    auto& voice = component(*holder, ComponentSlot::voiceChanger);
    // Every parameter starts at 0.9, so a reset to the default can be told apart.
    for (auto* p : voice.getParameters())
        p->setValue(0.9f);
    // The document names parameter p1 and also a parameter "nope" that the component lacks.
    const auto document = juce::parseXML(utf8(R"(<FILTERGRAPH>
        <FILTER uid="5" x="0.5" y="0.5">
          <PLUGIN name="另类变声" format="Internal"/>
          <PARAMETERS><PARAMETER name="p1" value="0.25"/><PARAMETER name="nope" value="1"/></PARAMETERS>
        </FILTER></FILTERGRAPH>)"));
    g->applyGraphXml(*document);
    ASSERT_NE(g->graph.getNodeForId(NodeID{5}), nullptr);
    // The parameter at index 1 is expected to be the one named p1, and it takes the file's value.
    EXPECT_FLOAT_EQ(voice.getParameters()[1]->getValue(), 0.25f);
    // Parameters the file does not list go back to their default, 0.5 here, instead of keeping
    // 0.9, and the unknown name is ignored.
    EXPECT_FLOAT_EQ(voice.getParameters()[0]->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(voice.getParameters()[3]->getValue(), 0.5f);
}

TEST_F(PluginGraphTest, RestoringOpensTheWindowsTheFileMarksOpen) {
    auto g = makeGraph();
    std::vector<std::pair<NodeID, PluginWindowType>> made;
    // The factory records each node and window type it is asked for and returns a plain grey
    // NodeWindow.
    g->setWindowFactory([&](juce::AudioProcessorGraph::Node::Ptr node, PluginWindowType type,
                            juce::OwnedArray<graph::NodeWindow>&) {
        made.emplace_back(node->nodeID, type);
        return std::make_unique<graph::NodeWindow>("w", juce::Colours::grey, 0, node, type);
    });
    // Node 3 marks its generic window open and its debug window closed; node 4 is the microphone
    // and marks a normal window open; node 5 has a STATE but no PLUGIN.
    const auto document = juce::parseXML(utf8(R"(<FILTERGRAPH>
        <FILTER uid="3" x="0.1" y="0.2" uiLastX_Generic="10" uiLastY_Generic="20" uiopen_Generic="1"
                uiLastX_Debug="1" uiLastY_Debug="2" uiopen_Debug="0">
          <PLUGIN name="另类变声" format="Internal"/>
        </FILTER>
        <FILTER uid="4" uiopen_Normal="1"><PLUGIN name="麦克风声音" format="Internal"/></FILTER>
        <FILTER uid="5"><STATE>AAAA</STATE></FILTER>
        </FILTERGRAPH>)"));
    g->applyGraphXml(*document);
    ASSERT_EQ(made.size(), 1u) << "the I/O node has no editor; uiopen 0 opens nothing";
    EXPECT_EQ(made[0].first, NodeID{3});
    EXPECT_EQ(made[0].second, PluginWindowType::generic);
    EXPECT_EQ(g->openWindows().size(), 1);
    // Stored window positions come back as node properties.
    EXPECT_EQ(g->graph.getNodeForId(NodeID{3})->properties["uiLastX_Generic"], juce::var(10));
    // Node 4's file has no uiLastX_Normal attribute, and the property reads as 0.
    EXPECT_EQ(g->graph.getNodeForId(NodeID{4})->properties["uiLastX_Normal"], juce::var(0));
    EXPECT_EQ(g->graph.getNodeForId(NodeID{5}), nullptr) << "a FILTER without PLUGIN makes no node";
    // Asking to open a window that is already open returns the existing window and does not make a
    // second one.
    EXPECT_EQ(g->openPluginWindow(NodeID{3}, PluginWindowType::generic), g->openWindows()[0]);

    // Removing the node closes its window, but not at once, so the loop is pumped until the list
    // empties or two seconds pass.
    g->graph.removeNode(NodeID{3});
    testloop::pumpUntil([&] { return g->openWindows().isEmpty(); }, 2s);
    EXPECT_TRUE(g->openWindows().isEmpty()) << "a window goes with its node";
}

} // namespace
