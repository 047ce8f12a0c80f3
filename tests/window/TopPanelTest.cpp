// The top bar in a top-level window of its own under Xvfb, driven through the
// X server: which action each button takes where a person clicks it, the
// window dragged by the strip, and the logo's address checked before it goes
// to the browser.
#include <vector>

#include "MessageLoop.h"
#include "PanelFixture.h"
#include "RealPointer.h"
#include "shell/Language.h"
#include "shell/TopPanel.h"
#include "shell/WindowCommands.h"

using namespace headset;

namespace {

using namespace std::chrono_literals;
using shell::TopPanel;
using testinput::RealPointer;

// The main window's part: it records the commands posted to it.
class RecordingWindow : public juce::Component {
public:
    void handleCommandMessage(int id) override { commands.push_back(id); }
    std::vector<int> commands;
};

class TopPanelTest : public panelstest::PanelFixture {
protected:
    void showStrip() {
        TopPanel::Actions actions;
        actions.openSettings = [this](juce::Component& topLevel) {
            ++settingsOpened;
            settingsOwner = &topLevel;
        };
        actions.openAbout = [this] { ++aboutOpened; };
        actions.openWebPage = [this](const juce::String& address) { opened.push_back(address); };
        strip = std::make_unique<TopPanel>(actions);
        auto frame = std::make_unique<RecordingWindow>();
        recording = frame.get();
        frame->setBounds(kOrigin.x, kOrigin.y, 900, 620);
        strip->setBounds(0, 0, 900, 80);
        frame->addAndMakeVisible(*strip);
        frame->setOpaque(true);
        frame->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        frame->setVisible(true);
        window = std::move(frame);
        ASSERT_TRUE(RealPointer::waitUntilShowing(*strip));
    }
    juce::Point<int> onScreen(int x, int y) const { return window->getScreenPosition() + juce::Point<int>(x, y); }

    static inline const juce::Point<int> kOrigin{40, 40};
    RealPointer pointer;
    std::unique_ptr<TopPanel> strip;
    RecordingWindow* recording = nullptr;
    int settingsOpened = 0;
    int aboutOpened = 0;
    juce::Component* settingsOwner = nullptr;
    std::vector<juce::String> opened;
};

TEST_F(TopPanelTest, EachButtonWhereItSitsOnA900PixelStripDoesItsJob) {
    showStrip();
    struct Case {
        const char* what;
        juce::Point<int> at; // within the strip
        int command;         // posted to the window, or 0
        int settings, about, pages;
    };
    // hide at x 875, minimise 845, settings 767, help 801; the logo at 10..150.
    const Case cases[] = {
        {"hide", {885, 15}, shell::commandHide, 0, 0, 0},
        {"minimise", {855, 15}, shell::commandMinimise, 0, 0, 0},
        {"settings", {779, 15}, 0, 1, 0, 0},
        {"help", {813, 15}, 0, 0, 1, 0},
        {"logo", {80, 40}, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recording->commands.clear();
        settingsOpened = aboutOpened = 0;
        opened.clear();
        pointer.click(onScreen(c.at.x, c.at.y));
        ASSERT_TRUE(testloop::pumpUntil(
            [&] { return !recording->commands.empty() || settingsOpened + aboutOpened + (int)opened.size() > 0; },
            5s));
        EXPECT_EQ(recording->commands, c.command ? std::vector<int>{c.command} : std::vector<int>{});
        EXPECT_EQ(settingsOpened, c.settings);
        EXPECT_EQ(aboutOpened, c.about);
        ASSERT_EQ(static_cast<int>(opened.size()), c.pages);
        if (c.pages) {
            EXPECT_EQ(opened[0], shell::languageString(shell::TextId::WebAddress));
        }
        EXPECT_EQ(window->getScreenPosition(), kOrigin) << "a click on a button moves nothing";
    }
    EXPECT_EQ(settingsOwner, window.get()) << "the settings dialog belongs to the top-level window";
}

TEST_F(TopPanelTest, DraggingAnEmptyPartOfTheStripMovesTheWholeWindow) {
    showStrip();
    pointer.drag(onScreen(400, 40), onScreen(470, 75), 10);
    ASSERT_TRUE(testloop::pumpUntil([&] { return window->getScreenPosition() == kOrigin + juce::Point<int>(70, 35); },
                                    5s))
        << window->getScreenPosition().toString();
    EXPECT_TRUE(recording->commands.empty());
}

TEST_F(TopPanelTest, ALogoAddressThatIsNotAWebAddressOpensNothing) {
    // A language file whose address is a local file: the logo opens nothing.
    auto texts = juce::File(BUILT_APP_DIR).getChildFile("setting/lang.xml").loadFileAsString();
    ASSERT_TRUE(texts.contains(shell::languageString(shell::TextId::WebAddress)));
    writeDataFile("setting/lang.xml", texts.replace(shell::languageString(shell::TextId::WebAddress), "file:///etc/passwd"));
    shell::loadLanguageTables();
    ASSERT_EQ(shell::languageString(shell::TextId::WebAddress), "file:///etc/passwd");
    showStrip();
    pointer.click(onScreen(80, 40));
    // A click on hide after it: once that has arrived, so has the logo's.
    pointer.click(onScreen(885, 15));
    ASSERT_TRUE(testloop::pumpUntil([&] { return !recording->commands.empty(); }, 5s));
    EXPECT_TRUE(opened.empty());
}

} // namespace
