// The main component on the real driver host (software headset, real time),
// on screen under Xvfb and driven through the X server: the headset absent at
// start and then plugged in, pulled out and plugged in again, the model's
// equaliser presets, and the page buttons.
#include <chrono>
#include <iostream>
#include <map>
#include <sstream>

#include "MessageLoop.h"
#include "PanelFixture.h"
#include "RealHostProcess.h"
#include "RealPointer.h"
#include "ToolRunner.h"
#include "eq/EqPresetFile.h"
#include "platform/RuntimeDirectory.h"
#include "shell/AppSettings.h"
#include "shell/SettingsKeys.h"
#include "shell/MainComponent.h"

using namespace headset;

namespace {

using namespace std::chrono_literals;
using shell::LeftPanel;
using shell::MainComponent;
using testinput::RealPointer;
using Clock = std::chrono::steady_clock;

class MainComponentTest : public panelstest::PanelFixture {
protected:
    MainComponentTest() {
        // Before the host runs, so that nothing finds another host.
        platform::RuntimeDirectory::setOverride(host.runtimeFolder());
    }
    ~MainComponentTest() override {
        if (window != nullptr) window->removeAllChildren();
        main.reset();
        platform::RuntimeDirectory::setOverride({});
    }

    bool velorctl(std::vector<std::string> args) {
        return host.velorctl(std::move(args)).exitCode == 0;
    }

    // The main component in a window at screen (20, 20), as the main window
    // holds it.
    void showMainComponent() {
        main = std::make_unique<MainComponent>(*holder);
        window = std::make_unique<juce::Component>();
        window->setBounds(20, 20, MainComponent::width, MainComponent::height);
        window->addAndMakeVisible(*main);
        main->setTopLeftPosition(0, 0);
        window->setOpaque(true);
        window->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window->setVisible(true);
        ASSERT_TRUE(RealPointer::waitUntilShowing(*main));
    }

    // Pumps until the side areas show; how long that took.
    std::chrono::milliseconds waitForArrival() {
        const auto start = Clock::now();
        EXPECT_TRUE(testloop::pumpUntil([&] { return main->isConnected(); }, 10s)) << host.log();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }
    std::chrono::milliseconds waitForRemoval() {
        const auto start = Clock::now();
        EXPECT_TRUE(testloop::pumpUntil([&] { return !main->isConnected(); }, 10s));
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }

    void clickPage(LeftPanel::Page page) {
        pointer.click(RealPointer::centreOf(main->leftPanel().pageButton(page)));
        ASSERT_TRUE(testloop::pumpUntil([&] { return main->leftPanel().selectedPage() == page; }, 5s));
    }

    // The page of the right-hand area that shows, or nullptr.
    juce::Component* shownPage() {
        juce::Component* shown = nullptr;
        for (auto* page : main->rightPanel().getChildren())
            if (page->isVisible()) {
                EXPECT_EQ(shown, nullptr) << "one page at a time";
                shown = page;
            }
        return shown;
    }

    realhost::RealHostProcess host;
    RealPointer pointer;
    std::unique_ptr<MainComponent> main;
};

TEST_F(MainComponentTest, AHeadsetPluggedInAfterStartShowsThePagesWithTheDriversValues) {
    ASSERT_TRUE(host.start()) << host.log();
    ASSERT_TRUE(velorctl({"set", "volume", "playmain", "40"}));
    ASSERT_TRUE(velorctl({"set", "volume", "recmain", "62"}));
    ASSERT_TRUE(velorctl({"set", "process-music", "0"}));
    ASSERT_TRUE(velorctl({"unplug"}));

    showMainComponent();
    EXPECT_FALSE(main->leftPanel().isVisible());
    EXPECT_FALSE(main->rightPanel().isVisible());
    // Two ticks of the arrival timer with nothing there.
    ASSERT_TRUE(testloop::pumpUntil([&] { return main->openAttempts() >= 2; }, 10s));
    EXPECT_FALSE(main->isConnected());
    EXPECT_EQ(main->arrivalCount(), 0);

    ASSERT_TRUE(velorctl({"replug"}));
    const auto took = waitForArrival();
    std::cout << "[ figure ] replug to pages shown: " << took.count() << " ms\n";

    EXPECT_TRUE(main->rightPanel().isVisible());
    EXPECT_EQ(shownPage(), &main->rightPanel().volumePage());
    // The levels outlive the removal in the driver's settings; the monitor
    // switch is whatever the new device started with.
    const auto state = host.mixer();
    auto& volume = main->rightPanel().volumePage();
    EXPECT_EQ(volume.monitorSwitch().getToggleState(), state.at("switchMonitor") != 0);
    EXPECT_EQ(volume.sliderFor(volume::VolPanel::kHeadphoneChannel).getValue(), 40.0);
    EXPECT_EQ(volume.sliderFor(volume::VolPanel::kMicrophoneChannel).getValue(), 62.0);

    // The arrival turned system playback through the application and opened
    // the audio device with the playback stage on; reading the driver back
    // sent nothing to it.
    auto& audio = main->rightPanel().audioManager();
    ASSERT_NE(audio.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE(audio.getCurrentAudioDevice()->isOpen());
    EXPECT_TRUE(audio.playbackStageEnabled.load());
    EXPECT_EQ(state.at("switchProcessMusic"), 1);
    EXPECT_EQ(state.at("playmainvol"), 40);
    EXPECT_EQ(state.at("recmainvol"), 62);
}

TEST_F(MainComponentTest, AnUnplugHidesThePagesAndAReplugShowsThePageShownBefore) {
    ASSERT_TRUE(host.start()) << host.log();
    showMainComponent();
    waitForArrival();
    clickPage(LeftPanel::equaliserPage);
    ASSERT_TRUE(testloop::pumpUntil([&] { return shownPage() == &main->rightPanel().equaliserPage(); }, 5s));

    ASSERT_TRUE(velorctl({"unplug"}));
    const auto took = waitForRemoval();
    std::cout << "[ figure ] unplug to pages hidden: " << took.count() << " ms\n";
    EXPECT_FALSE(main->rightPanel().isVisible());
    EXPECT_EQ(main->rightPanel().audioManager().getCurrentAudioDevice(), nullptr) << "audio device closed";
    EXPECT_FALSE(main->deviceClient().isOpen());

    ASSERT_TRUE(velorctl({"replug"}));
    waitForArrival();
    EXPECT_EQ(main->arrivalCount(), 2);
    EXPECT_EQ(shownPage(), &main->rightPanel().equaliserPage());
    EXPECT_EQ(main->leftPanel().selectedPage(), LeftPanel::equaliserPage);
    ASSERT_NE(main->rightPanel().audioManager().getCurrentAudioDevice(), nullptr) << "audio device opened again";

    // And the watch runs again: a second removal is seen too.
    ASSERT_TRUE(velorctl({"unplug"}));
    waitForRemoval();
}

TEST_F(MainComponentTest, ThePageButtonsSwitchPagesAndLightTheButtonClicked) {
    ASSERT_TRUE(host.start()) << host.log();
    showMainComponent();
    waitForArrival();
    auto& right = main->rightPanel();
    const std::vector<std::pair<LeftPanel::Page, juce::Component*>> clicks = {
        {LeftPanel::surroundPage, &right.surroundPage()},
        {LeftPanel::equaliserPage, &right.equaliserPage()},
        {LeftPanel::equaliserPage, &right.equaliserPage()}, // the page already shown
        {LeftPanel::microphonePage, &right.microphonePage()},
        {LeftPanel::volumePage, &right.volumePage()},
    };
    for (const auto& [page, expected] : clicks) {
        clickPage(page);
        ASSERT_TRUE(testloop::pumpUntil([&, expected = expected] { return shownPage() == expected; }, 5s))
            << "page " << page;
        // The lit button draws its pressed picture even when the pointer has left it.
        auto& button = main->leftPanel().pageButton(page);
        EXPECT_TRUE(button.getNormalImage().isValid());
        EXPECT_EQ(button.getNormalImage(), button.getDownImage());
        for (int other = 0; other < LeftPanel::pageCount; ++other) {
            if (other == page) continue;
            auto& unlit = main->leftPanel().pageButton(static_cast<LeftPanel::Page>(other));
            EXPECT_NE(unlit.getNormalImage(), unlit.getDownImage()) << "button " << other;
        }
    }
}

// The voice effect goes from the microphone page through the page area to
// the effects page's graph: at start the default, the plain voice and the
// stored choice in that order, then a click.
TEST_F(MainComponentTest, TheMicrophonePagesEffectsReachTheProcessingGraph) {
    shell::writeText(shell::keys::micType, "2");
    shell::writeText(shell::keys::micIndex, "3");
    ASSERT_TRUE(host.start()) << host.log();
    showMainComponent();
    const auto& loaded =
        main->rightPanel().effectsPage().workbenchWindow().getGraphDocument().getEditorPanel().loadedEffects();
    ASSERT_TRUE(testloop::pumpUntil([&] { return loaded.size() >= 3; }, 10s));
    EXPECT_EQ(loaded, juce::StringArray("default", juce::String::fromUTF8("原声/纯原声"),
                                        juce::String::fromUTF8("变声/怪兽")));

    waitForArrival();
    clickPage(LeftPanel::microphonePage);
    auto& microphone = main->rightPanel().microphonePage();
    ASSERT_TRUE(testloop::pumpUntil([&] { return microphone.isShowing(); }, 5s));
    pointer.click(RealPointer::centreOf(microphone.effectToggle(mic::rowOf(2, 0))));
    ASSERT_TRUE(testloop::pumpUntil([&] { return loaded.size() >= 4; }, 10s));
    EXPECT_EQ(loaded[3], juce::String::fromUTF8("变声/男变女"));
}

// The model the driver reports chooses the equaliser's preset file.
TEST_F(MainComponentTest, TheHeadsetsIdentityChoosesThePresetFile) {
    const std::vector<std::pair<std::string, juce::String>> models = {
        {"k1", "setting/eqk1.xml"}, {"k2c", "setting/eqk2.xml"}, {"other", "setting/eq.xml"}};
    for (const auto& [model, file] : models) {
        SCOPED_TRACE(model);
        realhost::RealHostProcess modelHost;
        platform::RuntimeDirectory::setOverride(modelHost.runtimeFolder());
        ASSERT_TRUE(modelHost.start({"--headset", model})) << modelHost.log();
        showMainComponent();
        ASSERT_TRUE(testloop::pumpUntil([&] { return main->isConnected(); }, 10s));
        eq::EqPresetTable expected;
        ASSERT_EQ(eq::loadPresetFile(file, expected), juce::String());
        EXPECT_EQ(main->rightPanel().equaliserPage().presetTable(), expected);
        window->removeAllChildren();
        main.reset();
    }
}

} // namespace
