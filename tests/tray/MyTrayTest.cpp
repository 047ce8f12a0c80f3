// The tray icon in real tray hosts from Debian: trayer (GTK's socket, which
// sizes the slot from the icon's size hints) and wmsystemtray (fixed 24 pixel
// slots). It docks shown and at its size, a left click brings the main
// window back, a right click opens the menu, whose items show the window
// and quit.
#include <gtest/gtest.h>

#include "MessageLoop.h"
#include "RealPointer.h"
#include "ScopedDataFolder.h"
#include "ScreenItems.h"
#include "TrayHost.h"
#include "shell/Language.h"
#include "tray/MyTray.h"

namespace headset::traytest {
namespace {

using std::chrono::seconds;
using testloop::pumpUntil;
using tray::MyTray;

class MyTrayTest : public ::testing::Test {
protected:
    MyTrayTest() {
        data_.install("setting/lang.xml",
                      juce::File(DATA_SOURCE_DIR).getChildFile("setting/lang.xml").loadFileAsString());
        juce::File(BUILT_APP_DIR).getChildFile("imgs").createSymbolicLink(data_.installed().getChildFile("imgs"), true);
        shell::loadLanguageTables();
        window_.setBounds(400, 300, 300, 200);
    }

    static unsigned long windowOf(juce::Component& c) {
        auto* peer = c.getPeer();
        return peer != nullptr ? reinterpret_cast<unsigned long>(peer->getNativeHandle()) : 0;
    }

    void saveScreenshotIfAsked(juce::Rectangle<int> area, const juce::String& name) {
        const auto folder = juce::SystemStats::getEnvironmentVariable("HEADSET_SCREENSHOT_DIR", {});
        if (folder.isEmpty()) return;
        testloop::pumpFor(std::chrono::milliseconds(300));
        const auto image = testinput::captureScreen(area);
        juce::File(folder).createDirectory();
        const auto file = juce::File(folder).getChildFile(name + ".png");
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(image, out);
    }

    juce::ScopedJuceInitialiser_GUI juce_;
    shelltest::ScopedDataFolder data_;
    testinput::RealPointer pointer_;
    juce::DocumentWindow window_{"main window", juce::Colours::darkgrey, juce::DocumentWindow::allButtons, true};
};

struct Host {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    int slotWidth; // what the host gives the icon: our 30 pixels, or its own fixed slot
};

std::vector<Host> hosts() {
    return {
        {"trayer", "/usr/bin/trayer", {"--edge", "top", "--align", "left", "--height", "40", "--widthtype", "request", "--SetDockType", "false", "--SetPartialStrut", "false"}, MyTray::iconSize},
        {"wmsystemtray", "/usr/bin/wmsystemtray", {"--non-wmaker", "-geometry", "64x64+0+0"}, 24},
    };
}

TEST_F(MyTrayTest, DocksAtItsSizeAndTakesClicksInEachTrayHost) {
    for (const auto& h : hosts()) {
        SCOPED_TRACE(h.name);
        TrayHost host(h.program, h.args);
        ASSERT_TRUE(host.waitUntilReady()) << juce::File(host.log()).loadFileAsString();

        int quits = 0;
        auto icon = std::make_unique<MyTray>(&window_, [&quits] { ++quits; });
        ASSERT_TRUE(icon->hasIcon());
        EXPECT_EQ(icon->kind(), MyTray::Kind::xembed);
        const unsigned long iconWindow = windowOf(*icon);
        DockedWindow docked;
        EXPECT_TRUE(pumpUntil([&] {
            docked = describeWindow(iconWindow);
            return docked.embedded && docked.viewable && docked.screenBounds.getWidth() == h.slotWidth &&
                   docked.screenBounds.getHeight() >= h.slotWidth;
        },
                              seconds(10)))
            << "docked " << docked.embedded << " viewable " << docked.viewable << " at " << docked.screenBounds.toString();
        saveScreenshotIfAsked(docked.screenBounds.expanded(40, 10).withPosition(0, 0).withSize(docked.screenBounds.getRight() + 40, docked.screenBounds.getBottom() + 10),
                              juce::String("tray-") + h.name);
        const auto centre = docked.screenBounds.getCentre();

        // Left click: the hidden window comes back.
        window_.setVisible(false);
        pointer_.click(centre, 1);
        EXPECT_TRUE(pumpUntil([&] { return window_.isVisible(); }, seconds(5)));

        // Right click: the menu, "Show Main Window" above "Exit".
        window_.setVisible(false);
        pointer_.click(centre, 3);
        juce::Component* show = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (show = testinput::findOpenMenuItem("Show Main Window")) != nullptr; }, seconds(5)));
        auto* exit = testinput::findOpenMenuItem("Exit");
        ASSERT_NE(exit, nullptr);
        EXPECT_LT(show->getScreenY(), exit->getScreenY());
        EXPECT_FALSE(window_.isVisible()) << "a right click alone shows nothing";
        ASSERT_TRUE(testinput::clickOpenMenuItem(pointer_, "Show Main Window"));
        EXPECT_TRUE(pumpUntil([&] { return window_.isVisible(); }, seconds(5)));
        EXPECT_EQ(quits, 0);

        pointer_.click(centre, 3);
        ASSERT_TRUE(testinput::clickOpenMenuItem(pointer_, "Exit"));
        EXPECT_TRUE(pumpUntil([&] { return quits == 1; }, seconds(5)));
        icon.reset();
    }
}

// No tray host of either kind (this test has no session bus): no icon and
// no window at all, rather than JUCE's icon window mapped at the corner of
// the screen.
TEST_F(MyTrayTest, WithoutATrayHostThereIsNoWindow) {
    MyTray icon(&window_, [] {});
    EXPECT_TRUE(icon.hasIcon());
    EXPECT_EQ(icon.kind(), MyTray::Kind::none);
    EXPECT_FALSE(icon.isOnDesktop());
    EXPECT_EQ(icon.getPeer(), nullptr);
}

// Started where no tray host runs, the icon docks in an XEmbed tray that
// comes up afterwards, and takes clicks there.
TEST_F(MyTrayTest, AnXEmbedTrayThatComesUpLaterGetsTheIcon) {
    MyTray icon(&window_, [] {});
    ASSERT_EQ(icon.kind(), MyTray::Kind::none);
    testloop::pumpFor(std::chrono::milliseconds(200));

    const auto h = hosts().front(); // trayer
    TrayHost host(h.program, h.args);
    ASSERT_TRUE(host.waitUntilReady()) << juce::File(host.log()).loadFileAsString();
    ASSERT_TRUE(pumpUntil([&] { return icon.kind() == MyTray::Kind::xembed; }, seconds(10)))
        << "the tray host's arrival went unnoticed";
    DockedWindow docked;
    EXPECT_TRUE(pumpUntil([&] {
        docked = describeWindow(windowOf(icon));
        return docked.embedded && docked.viewable && docked.screenBounds.getWidth() == h.slotWidth;
    },
                          seconds(10)))
        << "docked " << docked.embedded << " viewable " << docked.viewable << " at " << docked.screenBounds.toString();
    saveScreenshotIfAsked({0, 0, docked.screenBounds.getRight() + 40, docked.screenBounds.getBottom() + 10},
                          "tray-trayer-later");
    window_.setVisible(false);
    pointer_.click(docked.screenBounds.getCentre(), 1);
    EXPECT_TRUE(pumpUntil([&] { return window_.isVisible(); }, seconds(5)));
}

TEST_F(MyTrayTest, WithoutItsIconFileThereIsNoIcon) {
    data_.installed().getChildFile("imgs").deleteFile();
    MyTray icon(&window_, [] {});
    EXPECT_FALSE(icon.hasIcon());
    EXPECT_FALSE(icon.isVisible());
}

} // namespace
} // namespace headset::traytest
