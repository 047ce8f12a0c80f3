// Plug-in windows under a real X server: what a restored effect opens, the
// node properties a window keeps, and the contents and sizes of the five
// views.
#include "MessageLoop.h"
#include "StandInInstance.h"
#include "graph/PluginGraph.h"
#include "internalformat/InternalPluginFormat.h"
#include "workbench/IOConfigurationWindow.h"
#include "workbench/PluginDebugWindow.h"
#include "workbench/PluginWindow.h"
#include "workbench/ProgramAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace headset;

namespace {

using namespace std::chrono_literals;
using graph::PluginWindowType;
using NodeID = juce::AudioProcessorGraph::NodeID;

// A stand-in plug-in whose programs, buses and parameters follow its name:
// "p<N>" has N programs (the second named by blanks), "outonly" has only an
// output bus and cannot add inputs; all have two parameters.
class ShapedInstance final : public testsupport::StandInInstance {
public:
    // The description is kept whole so fillInPluginDescription hands back exactly what the format
    // was asked to create. The "outonly" name gets a single stereo output bus, and every other
    // name gets stereoInAndOut().
    explicit ShapedInstance(const juce::PluginDescription& d)
        : StandInInstance(d.name, d.name == "outonly" ? BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo())
                                                      : stereoInAndOut()),
          description(d) {
        // The program count is the number after a leading "p": "p20" gives 20 and "p0" gives 0.
        // "plain" also starts with "p", but "lain" has no leading digits, so getIntValue returns 0
        // and it has no programs.
        programs = d.name.startsWith("p") ? d.name.substring(1).getIntValue() : 0;
        // There are two parameters, at indices 0 and 1. The parameter-log test expects index 1 to
        // be reported as "p1".
        addHostedParameter(std::make_unique<testsupport::StandInParameter>(0));
        addHostedParameter(std::make_unique<testsupport::StandInParameter>(1));
    }
    void fillInPluginDescription(juce::PluginDescription& d) const override { d = description; }
    int getNumPrograms() override { return programs; }
    // Program 1 is named by three blanks, so the program list must show "Unnamed" for its row.
    // Every other index is "prog N".
    const juce::String getProgramName(int i) override { return i == 1 ? juce::String("   ") : "prog " + juce::String(i); }
    // Only input buses are refused, and only for "outonly", so its bus view must have no input
    // section while output buses stay addable.
    bool canAddBus(bool isInput) const override { return !isInput || description.name != "outonly"; }
    // The rate and block are recorded so a test can see that the graph called prepareToPlay again,
    // and with which values.
    void prepareToPlay(double rate, int block) override {
        preparedRate = rate;
        preparedBlock = block;
    }
    juce::PluginDescription description;
    int programs = 0;
    double preparedRate = 0;
    int preparedBlock = 0;
};

// The format reports the name "VST3", so the format="VST3" entries that filter() writes resolve to
// it. Finding, rescanning and existence checks are all answered trivially.
class ShapedFormat final : public juce::AudioPluginFormat {
public:
    juce::String getName() const override { return "VST3"; }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType(const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier(const juce::String& id) override { return id; }
    bool pluginNeedsRescanning(const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist(const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins(const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    // Returning false tells the format manager that creation needs no running message loop.
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override { return false; }

private:
    // The callback runs before this returns, with an empty error, so creation never fails and
    // never waits.
    void createPluginInstance(const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override {
        callback(std::make_unique<ShapedInstance>(d), {});
    }
};

// For example, filter(3, "plain") gives a FILTER with uid "3", placed at (0.5, 0.5), wrapping a
// VST3 PLUGIN named "plain" from "plain.vst3". The attributes are spliced in raw, so they must be
// complete attr="value" pairs.
juce::String filter(int uid, const char* name, const juce::String& attributes = {}) {
    return "<FILTER uid=\"" + juce::String(uid) + "\" x=\"0.5\" y=\"0.5\" " + attributes + "><PLUGIN name=\"" + name + "\" format=\"VST3\" file=\"" + name + ".vst3\"/></FILTER>";
}

class PluginWindows : public ::testing::Test {
protected:
    // The main window is placed at (300, 200) with size 900 x 620 and shown, so restored windows
    // have something to be centred over. The window factory is installed before any restore, so
    // that uiopen_ flags in restored XML open windows.
    PluginWindows() {
        formats.addFormat(new internalformat::InternalPluginFormat());
        formats.addFormat(new ShapedFormat());
        mainWindow.setBounds(300, 200, 900, 620);
        mainWindow.setVisible(true);
        document = std::make_unique<graph::PluginGraph>(formats, juce::File("/tmp"), graph::GraphFileKey(), nullptr);
        document->setWindowFactory(workbench::PluginWindow::factoryFor(document->graph));
        testloop::pumpFor(50ms);
    }
    // The document, and with it every plug-in window, is destroyed in the body. That happens
    // before the members it depends on: the main window, the formats and the GUI initialiser.
    ~PluginWindows() override { document.reset(); }

    void restore(const juce::String& body) {
        // parseXML's result is dereferenced without a check, so the body must be well-formed XML.
        // The 50 ms pump lets restored windows open and place themselves.
        document->applyGraphXml(*juce::parseXML("<FILTERGRAPH>" + body + "</FILTERGRAPH>"));
        testloop::pumpFor(50ms);
    }
    // There is no bounds check here, so tests assert the window count first. The cast yields null
    // if the window is not a PluginWindow.
    workbench::PluginWindow* window(int i) { return dynamic_cast<workbench::PluginWindow*>(document->openWindows()[i]); }
    template <typename View>
    View* content(int i) { return dynamic_cast<View*>(window(i)->getContentComponent()); }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioPluginFormatManager formats;
    juce::DocumentWindow mainWindow{"main", juce::Colours::black, 0};
    std::unique_ptr<graph::PluginGraph> document;
};

TEST_F(PluginWindows, ARestoredNormalWindowWithoutAnEditorShowsTheGenericOneCentredOverTheMainWindow) {
    // The saved position (5, 6) is not what the window ends up at. The window is centred, and its
    // real X replaces the stored one.
    restore(filter(3, "plain", "uiLastX_Normal=\"5\" uiLastY_Normal=\"6\" uiopen_Normal=\"1\""));
    ASSERT_EQ(document->openWindows().size(), 1);
    auto* w = window(0);
    EXPECT_EQ(w->getName(), "plain");
    EXPECT_TRUE(w->isVisible());
    EXPECT_NE(content<juce::GenericAudioProcessorEditor>(0), nullptr);
    const auto centre = mainWindow.getBounds().getCentre();
    // A 400 x 300 window centred on the main window has its top-left 200 and 150 pixels short of
    // the centre. For example, a centre of (750, 510) means a top-left of (550, 360), within 2
    // pixels.
    EXPECT_NEAR(w->getX() + 200, centre.x, 2) << "centred as a 400 x 300 window";
    EXPECT_NEAR(w->getY() + 150, centre.y, 2);
    auto* node = document->graph.getNodeForId(NodeID{3});
    EXPECT_EQ(node->properties["uiLastX_Normal"], juce::var(w->getX())) << "placing it counts as a move";
    EXPECT_TRUE(bool(node->properties["uiopen_Normal"]));
}

TEST_F(PluginWindows, AWindowMovedAndClosedByTheUserIsRecordedAndNotReopened) {
    restore(filter(3, "plain", "uiopen_Generic=\"1\""));
    ASSERT_EQ(document->openWindows().size(), 1);
    window(0)->setTopLeftPosition(111, 222);
    // The pump lets the move be seen and recorded before the close.
    testloop::pumpFor(30ms);
    window(0)->closeButtonPressed();
    EXPECT_TRUE(document->openWindows().isEmpty());
    const auto saved = document->buildGraphXml();
    const auto* f = saved->getChildByName("FILTER");
    // Closing stores "0" in the open flag and keeps the last position. Re-applying the saved XML
    // then opens nothing.
    EXPECT_EQ(f->getStringAttribute("uiopen_Generic"), "0");
    EXPECT_EQ(f->getStringAttribute("uiLastX_Generic"), "111");
    EXPECT_EQ(f->getStringAttribute("uiLastY_Generic"), "222");
    document->applyGraphXml(*saved);
    EXPECT_TRUE(document->openWindows().isEmpty());
}

TEST_F(PluginWindows, TheProgramListHasARowPerProgramAndItsSizeFollows) {
    struct Case {
        const char* name;
        int rows, height;
    };
    // The height is 25 pixels per program: 3 x 25 = 75 and 20 x 25 = 400. With no programs the
    // height stays at one row, 25. The width is 400 in every case.
    for (const auto& c : {Case{"p3", 3, 75}, Case{"p20", 20, 400}, Case{"p0", 0, 25}}) {
        SCOPED_TRACE(c.name);
        // The same uid 4 is restored for each case, replacing the previous case's graph.
        restore(filter(4, c.name, "uiopen_Programs=\"1\""));
        ASSERT_EQ(document->openWindows().size(), 1);
        auto* view = content<workbench::ProgramAudioProcessorEditor>(0);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getWidth(), 400);
        EXPECT_EQ(view->getHeight(), c.height);
        juce::Array<workbench::ProgramAudioProcessorEditor::PropertyComp*> rows;
        // The search is recursive because the rows need not be direct children of the view.
        std::function<void(juce::Component&)> collect = [&](juce::Component& parent) {
            for (auto* child : parent.getChildren()) {
                if (auto* row = dynamic_cast<workbench::ProgramAudioProcessorEditor::PropertyComp*>(child))
                    rows.add(row);
                collect(*child);
            }
        };
        collect(*view);
        ASSERT_EQ(rows.size(), c.rows);
        if (c.rows == 3) {
            // Row 1 is the program whose name is three blanks.
            EXPECT_EQ(rows[1]->getName(), "Unnamed");
        }
    }
}

TEST_F(PluginWindows, TheParameterLogKeepsItsLatestLines) {
    restore(filter(5, "plain", "uiopen_Debug=\"1\""));
    auto* log = content<workbench::PluginDebugWindow>(0);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->getWidth(), 500);
    // The view is 500 wide and its first line is always the start banner.
    EXPECT_EQ(log->lines()[0], "Parameter debug log started");
    auto* processor = document->graph.getNodeForId(NodeID{5})->getProcessor();
    processor->getParameters()[1]->setValueNotifyingHost(0.25f);
    // The parameter change shows up in lines() only after flush(). The expected line has the form
    // name, index, text value, then the value to four decimals.
    log->flush();
    EXPECT_EQ(log->lines()[1], "parameter change \"p1\" [1]: \"0.25\" (0.2500)");
    // This fills the log from its current size up to exactly 401 lines.
    for (int i = log->lines().size(); i < 401; ++i)
        log->addEntry(0, "gesture", "start");
    log->flush();
    ASSERT_EQ(log->lines().size(), 401);
    log->addEntry(0, "gesture", "end");
    log->flush();
    // At 401 lines nothing is trimmed. The 402nd line cuts the log back to 301, so the newest
    // entry lands at index 300.
    EXPECT_EQ(log->lines().size(), 301);
    EXPECT_EQ(log->lines()[300], "gesture \"p0\" [0]: end");
}

TEST_F(PluginWindows, TheBusViewOfAnOutputOnlyPluginHasOneSectionAndTheGraphPreparesItAgainAfter) {
    // The graph is prepared at 48 kHz and 240 frames first, so there is a configuration to prepare
    // the plug-in with again once the bus window closes.
    document->graph.setPlayConfigDetails(2, 2, 48000, 240);
    document->graph.prepareToPlay(48000, 240);
    restore(filter(6, "outonly", "uiopen_IO=\"1\""));
    auto* view = content<workbench::IOConfigurationWindow>(0);
    ASSERT_NE(view, nullptr);
    // An output-only plug-in gives a null input section and a non-null output section, in a 400 x
    // 200 view.
    EXPECT_EQ(view->section(true), nullptr);
    EXPECT_NE(view->section(false), nullptr);
    EXPECT_EQ(view->getWidth(), 400);
    EXPECT_EQ(view->getHeight(), 200);
    auto* processor = dynamic_cast<ShapedInstance*>(document->graph.getNodeForId(NodeID{6})->getProcessor());
    // While the bus window is open the processor is suspended.
    EXPECT_TRUE(processor->isSuspended());
    // preparedRate is cleared so the later check proves that a new prepareToPlay ran at close, not
    // the one from the restore.
    processor->preparedRate = 0;
    window(0)->closeButtonPressed();
    EXPECT_FALSE(processor->isSuspended());
    EXPECT_EQ(processor->preparedRate, 48000.0);
    EXPECT_EQ(processor->preparedBlock, 240);
}

} // namespace
