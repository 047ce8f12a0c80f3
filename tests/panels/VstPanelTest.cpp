// The effects page with the workbench over the shipped effect library (a
// copy of the build's effect folder and key), the microphone page and a
// device client on the real driver host: effects chosen on the microphone
// page, at start and by clicks, reach the processing graph in order; a
// missing effect file leaves the graph as it was; the effect list's choice
// takes the same road; the driver's playback-stage switch reaches the
// audio device manager.
#include "MessageLoop.h"
#include "PanelFixture.h"
#include "RealHostProcess.h"
#include "RealPointer.h"
#include "ToolRunner.h"
#include "driverlink/XmosDevice.h"
#include "messages/MyMessage.h"
#include "mic/MicPanel.h"
#include "shell/AppSettings.h"
#include "shell/SettingsKeys.h"
#include "vst/VstPanel.h"

using namespace headset;

namespace {

using namespace std::chrono_literals;
using testinput::RealPointer;
using vst::VstPanel;

juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

// What the right-hand panel does with the microphone page's messages: EffectChosen
// goes on to the effects page.
struct RightPanelRelay final : juce::MessageListener {
    void handleMessage(const juce::Message& message) override {
        if (const auto* m = dynamic_cast<const MyMessage*>(&message); m != nullptr && m->code == MyMessage::Code::EffectChosen)
            MyMessage::post(effectsPage, MyMessage::Code::EffectChosen, m->text);
    }
    juce::MessageListener* effectsPage = nullptr;
};

class VstPanelTest : public panelstest::PanelFixture {
protected:
    VstPanelTest() {
        // The shipped library as the build packed it, in a folder of our own
        // so that a test may take a file away.
        const juce::File built(BUILT_APP_DIR);
        built.getChildFile("effect").copyDirectoryTo(appFolder.getChildFile("effect"));
        appFolder.getChildFile("setting").createDirectory();
        built.getChildFile("setting/effect.key").copyFileTo(appFolder.getChildFile("setting/effect.key"));
    }
    ~VstPanelTest() override { appFolder.deleteRecursively(); }

    workbench::WorkbenchSetup setup() {
        auto s = VstPanel::applicationSetup();
        s.applicationFolder = appFolder;
        s.key = graph::GraphFileKey::forApplication(appFolder);
        s.components = holder.get();
        return s;
    }
    static graph::PluginGraph& graphOf(VstPanel& page) { return page.workbenchWindow().getGraphDocument().getGraph(); }
    static const juce::StringArray& loaded(VstPanel& page) {
        return page.workbenchWindow().getGraphDocument().getEditorPanel().loadedEffects();
    }
    // Loads happen a few message-loop turns after the choice.
    static bool loadsReach(VstPanel& page, int count) {
        const bool reached = testloop::pumpUntil([&] { return loaded(page).size() >= count; }, 10s);
        testloop::pumpFor(30ms);
        return reached;
    }
    juce::File effectFile(const char* name) const { return appFolder.getChildFile("effect").getChildFile(utf8(name) + ".efx"); }
    bool velorctl(std::vector<std::string> args) {
        return host.velorctl(std::move(args)).exitCode == 0;
    }

    juce::File appFolder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("vstpage", "");
    realhost::RealHostProcess host;
    driverlink::XmosDevice device;
    RealPointer pointer;
    RightPanelRelay relay;
};

TEST_F(VstPanelTest, TheMicrophonePagesChoicesReachTheGraphInTheOrderMade) {
    ASSERT_TRUE(effectFile("唱歌/外星人").deleteFile());
    shell::writeText(shell::keys::micType, "2");
    shell::writeText(shell::keys::micIndex, "3");

    VstPanel effects(device, *audio, setup());
    relay.effectsPage = &effects;
    mic::MicPanel microphone(relay, *audio);

    // At start: the default, then the plain voice, then the restored effect.
    ASSERT_TRUE(loadsReach(effects, 3));
    EXPECT_EQ(loaded(effects), juce::StringArray("default", utf8("原声/纯原声"), utf8("变声/怪兽")));
    EXPECT_EQ(graphOf(effects).getFile(), effectFile("变声/怪兽"));
    EXPECT_EQ(graphOf(effects).graph.getNumNodes(), 3) << "microphone, voice changer, output";
    EXPECT_EQ(effects.currentEffectText(), utf8("当前效果:变声/怪兽"));

    // A click on the microphone page.
    showInWindow(microphone);
    pointer.click(RealPointer::centreOf(microphone.effectToggle(mic::rowOf(2, 0))));
    ASSERT_TRUE(loadsReach(effects, 4));
    EXPECT_EQ(loaded(effects)[3], utf8("变声/男变女"));
    EXPECT_EQ(graphOf(effects).getFile(), effectFile("变声/男变女"));

    // An effect whose file is gone: the label follows, the graph stays.
    const auto before = graphOf(effects).buildGraphXml();
    pointer.click(RealPointer::centreOf(microphone.effectToggle(mic::rowOf(1, 0))));
    ASSERT_TRUE(testloop::pumpUntil([&] { return effects.currentEffectText() == utf8("当前效果:唱歌/外星人"); }, 5s));
    testloop::pumpFor(100ms);
    EXPECT_EQ(loaded(effects).size(), 4);
    EXPECT_TRUE(graphOf(effects).buildGraphXml()->isEquivalentTo(before.get(), false));
    EXPECT_EQ(graphOf(effects).getFile(), effectFile("变声/男变女"));

    // The plain voice again: bit-exact pass-through, two nodes.
    pointer.click(RealPointer::centreOf(microphone.effectToggle(mic::kPlainVoiceRow)));
    ASSERT_TRUE(loadsReach(effects, 5));
    EXPECT_EQ(graphOf(effects).getFile(), effectFile("原声/纯原声"));
    EXPECT_EQ(graphOf(effects).graph.getNumNodes(), 2);
}

TEST_F(VstPanelTest, AnEffectChosenInTheEffectListTakesTheSameRoad) {
    VstPanel effects(device, *audio, setup());
    ASSERT_TRUE(loadsReach(effects, 1));
    showInWindow(effects);
    auto& list = effects.effectList();
    ASSERT_TRUE(testloop::pumpUntil([&] { return !list.effectNames().isEmpty(); }, 5s));
    const auto category = list.categoryNames()[list.categoryList().getSelectedRow()];
    const auto name = category + "/" + list.effectNames()[0];

    auto& box = list.effectList();
    pointer.click(box.getScreenPosition() + box.getRowPosition(0, false).getCentre());
    ASSERT_TRUE(loadsReach(effects, 2));
    EXPECT_EQ(loaded(effects)[1], name);
    EXPECT_EQ(effects.currentEffectText(), utf8("当前效果:") + name);

    // EffectShown (from the workbench) names an effect on the label only.
    MyMessage::post(&effects, MyMessage::Code::EffectShown, "shown only");
    ASSERT_TRUE(testloop::pumpUntil([&] { return effects.currentEffectText() == "shown only"; }, 5s));
    testloop::pumpFor(50ms);
    EXPECT_EQ(loaded(effects).size(), 2);
}

TEST_F(VstPanelTest, TheDriversPlaybackSwitchReachesTheManager) {
    // Closed client: nothing is read, the manager keeps its value.
    audio->playbackStageEnabled = true;
    VstPanel effects(device, *audio, setup());
    EXPECT_FALSE(effects.refreshFromDevice());
    EXPECT_TRUE(audio->playbackStageEnabled.load());

    ASSERT_TRUE(host.start()) << host.log();
    ASSERT_TRUE(device.open());
    for (bool on : {false, true, false}) {
        ASSERT_TRUE(velorctl({"set", "process-music", on ? "1" : "0"}));
        audio->playbackStageEnabled = !on; // what the arrival set just before
        ASSERT_TRUE(effects.refreshFromDevice());
        EXPECT_EQ(audio->playbackStageEnabled.load(), on);
    }
    // Construction reads it too.
    audio->playbackStageEnabled = true;
    VstPanel again(device, *audio, setup());
    EXPECT_FALSE(audio->playbackStageEnabled.load());
}

} // namespace
