// vazez-app started hidden as a person's desktop starts it, on the real
// driver host, in the test's X server with a session bus of the test's own,
// against the notification areas it meets:
// - Xfce's panel with its tray, which shows StatusNotifierItems: the icon
//   appears in the panel, its tooltip shows, a left click brings the window
//   back, the menu's "Show Main Window" does too and its "Exit" quits;
// - LXQt's panel with its status notifier plug-in: the same, without the
//   tooltip;
// - no tray at all: nothing shows, a second start brings the window back,
//   and a panel started later shows the icon;
// - trayer, an XEmbed tray without a StatusNotifierItem watcher: the icon
//   docks there as JUCE's icon window, also when trayer starts after the
//   program;
// - the icon theme holding the program's icon: the panel draws it by name.
// Clicks are xdotool's; the icon is what stands out of the panel's background.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include "ProcessSpawn.h"
#include "ProgramWait.h"
#include "RealHostProcess.h"
#include "ScreenProbe.h"
#include "ToolRunner.h"

namespace headset::traytest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::pollUntil;
using testsupport::readFile;
using testsupport::waitForExit;

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr int kPanelHeight = 32;
constexpr int kMainWindowWidth = 900;
constexpr int kMenuMinHeight = 40;

void stopProcess(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    if (!pollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5s)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// A panel holding nothing but Xfce's tray, across the top of the screen.
constexpr const char* kXfcePanelConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
)";

// LXQt's panel with nothing but its status notifier plug-in (which is the
// session's watcher too), across the top of the screen.
constexpr const char* kLxqtPanelConfig = R"(panels=panel1

[panel1]
plugins=statusnotifier
position=Top
desktop=0
panelSize=32
iconSize=22

[statusnotifier]
alignment=Left
type=statusnotifier
)";

class TrayDesktopTest : public ::testing::Test {
protected:
    TrayDesktopTest() {
        for (const char* sub : {"home", "config", "xdg", "data", "cache"}) fs::create_directories(path(sub));
        fs::permissions(path("xdg"), fs::perms::owner_all);
        setenv("HOME", path("home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", path("xdg").c_str(), 1);
        setenv("XDG_DATA_HOME", path("data").c_str(), 1);
        setenv("XDG_CACHE_HOME", path("cache").c_str(), 1);
        setenv("VELORCN_RUNTIME_DIR", host.runtimeFolder().c_str(), 1);
        // No accessibility bus and no session manager in this session.
        setenv("NO_AT_BRIDGE", "1", 1);
        unsetenv("SESSION_MANAGER");
        // The session's bus, started after the environment above: the
        // services it starts on demand (Xfce's settings store) inherit it.
        const std::string socket = path("bus");
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
        busDaemon = testsupport::spawnProcessLogged(
            DBUS_DAEMON_PATH, {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket}, path("bus.log"));
        EXPECT_TRUE(pollUntil([&] { return sd_bus_open_user(&bus) >= 0; }, 10s)) << readFile(path("bus.log"));
    }
    ~TrayDesktopTest() override {
        for (pid_t* pid : {&second, &app, &panel}) stopProcess(*pid);
        sd_bus_flush_close_unref(bus);
        stopProcess(busDaemon);
    }

    std::string path(const std::string& name) const { return folder.path() + "/" + name; }
    std::string log(const std::string& name) const { return readFile(path(name)); }

    bool nameOwned(const char* name) {
        sd_bus_message* reply = nullptr;
        int has = 0;
        if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", nullptr, &reply, "s", name) >= 0)
            sd_bus_message_read(reply, "b", &has);
        sd_bus_message_unref(reply);
        return has != 0;
    }
    bool watcherServesAHost() {
        int present = 0;
        return nameOwned(kWatcher) &&
               sd_bus_get_property_trivial(bus, kWatcher, "/StatusNotifierWatcher", kWatcher,
                                           "IsStatusNotifierHostRegistered", nullptr, 'b', &present) >= 0 &&
               present != 0;
    }

    // Xfce's panel with its tray; waits until the tray hosts items.
    void startXfcePanel() {
        const fs::path config = path("config") + "/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml";
        fs::create_directories(config.parent_path());
        std::ofstream(config) << kXfcePanelConfig;
        panel = testsupport::spawnProcessLogged(XFCE4_PANEL_PATH, {"--disable-wm-check"}, path("panel.log"));
        ASSERT_GT(panel, 0);
        ASSERT_TRUE(pollUntil([&] { return watcherServesAHost(); }, 30s)) << log("panel.log");
    }
    // trayer across the top left, without a StatusNotifierItem watcher.
    void startTrayer() {
        panel = testsupport::spawnProcessLogged(
            TRAYER_PATH,
            {"--edge", "top", "--align", "left", "--height", "40", "--widthtype", "request", "--SetDockType", "false",
             "--SetPartialStrut", "false"},
            path("trayer.log"));
        ASSERT_GT(panel, 0);
        ASSERT_TRUE(pollUntil([&] { return !testsupport::runTool(XDOTOOL_PATH, {"search", "--name", "^panel$"}).output.empty(); }, 10s));
    }
    // LXQt's panel; waits until its status notifier hosts items.
    void startLxqtPanel() {
        const fs::path config = path("config") + "/lxqt/panel.conf";
        fs::create_directories(config.parent_path());
        std::ofstream(config) << kLxqtPanelConfig;
        panel = testsupport::spawnProcessLogged(LXQT_PANEL_PATH, {}, path("panel.log"));
        ASSERT_GT(panel, 0);
        ASSERT_TRUE(pollUntil([&] { return watcherServesAHost(); }, 30s)) << log("panel.log");
    }
    static Box panelStrip() { return {0, 0, 1280, kPanelHeight}; }
    // What stands out of the panel's plain background: the panel holds only
    // the tray, so that is the icon. Taken once two looks 200 ms apart agree.
    static Box iconInPanel() {
        Box last{-1, -1, 0, 0};
        Box now;
        pollUntil([&] {
            std::this_thread::sleep_for(200ms);
            now = unlikeBackground(panelStrip(), capture(panelStrip()));
            const bool steady = !now.empty() && now.x == last.x && now.y == last.y && now.width == last.width &&
                                now.height == last.height;
            last = now;
            return steady;
        },
                  20s);
        return now;
    }

    pid_t startApp(const std::vector<std::string>& args, const std::string& logName) {
        return testsupport::spawnProcessLogged(APP_PATH, args, path(logName));
    }
    // The first copy, started hidden; returns its start-up line.
    std::string startHidden() {
        app = startApp({"hide"}, "app.log");
        EXPECT_GT(app, 0);
        std::string line;
        pollUntil([&] {
            const auto text = log("app.log");
            const auto at = text.find("vazez-app: started");
            if (at == std::string::npos) return false;
            line = text.substr(at, text.find('\n', at) - at);
            return true;
        },
                  30s);
        return line;
    }
    Box mainWindow() {
        for (const Box& b : shownWindowsOf(app))
            if (b.width >= kMainWindowWidth) return b;
        return {};
    }
    bool mainWindowShown() { return !mainWindow().empty(); }
    // The top bar's hide button, as a person hides the window.
    void hideWithTheTopBar() {
        const Box w = mainWindow();
        click(w.x + 885, w.y + 15, 1);
        EXPECT_TRUE(pollUntil([&] { return shownWindowsOf(app).empty(); }, 10s));
    }

    static void move(int x, int y) { testsupport::runTool(XDOTOOL_PATH, {"mousemove", "--sync", std::to_string(x), std::to_string(y)}); }
    static void click(int x, int y, int button) {
        move(x, y);
        testsupport::runTool(XDOTOOL_PATH, {"click", std::to_string(button)});
    }
    // A pop-up (menu, tooltip) that was not shown before, at least
    // minHeight pixels tall (a two-entry menu is taller than a tooltip).
    static unsigned long newPopup(const std::vector<unsigned long>& before, int minHeight = 0) {
        unsigned long found = 0;
        pollUntil([&] {
            for (unsigned long w : shownPopups())
                if (std::find(before.begin(), before.end(), w) == before.end() && boxOf(w).height >= minHeight)
                    found = w;
            return found != 0;
        },
                  10s);
        return found;
    }
    // Right click on the icon, then a click on entry `index` of the
    // two-entry menu the panel opens below it.
    void chooseFromMenu(const Box& icon, int index, const std::string& screenshot = "tray-xfce4-panel-menu") {
        const auto before = shownPopups();
        click(icon.centreX(), icon.centreY(), 3);
        const unsigned long menu = newPopup(before, kMenuMinHeight);
        ASSERT_NE(menu, 0u) << "no menu opened";
        std::this_thread::sleep_for(300ms); // as a person's eye finds the entry
        const Box m = boxOf(menu);
        saveScreenshotIfAsked({0, 0, std::max(m.x + m.width + 20, 300), m.y + m.height + 20}, screenshot);
        click(m.centreX(), m.y + m.height * (2 * index + 1) / 4, 1);
    }

    realhost::TempFolder folder;
    realhost::RealHostProcess host;
    pid_t busDaemon = -1;
    pid_t panel = -1;
    pid_t app = -1;
    pid_t second = -1;
    sd_bus* bus = nullptr;
};

TEST_F(TrayDesktopTest, XfcePanelShowsTheIconItsTooltipAndMenu) {
    ASSERT_TRUE(host.start()) << host.log();
    ASSERT_NO_FATAL_FAILURE(startXfcePanel());
    EXPECT_NE(startHidden().find("tray icon: status notifier"), std::string::npos) << log("app.log");

    const Box icon = iconInPanel();
    ASSERT_FALSE(icon.empty()) << "the icon did not appear in the panel";
    EXPECT_LE(icon.width, kPanelHeight);
    EXPECT_LE(icon.height, kPanelHeight);
    // The panel draws the icon; the program shows no window of its own.
    EXPECT_TRUE(shownWindowsOf(app).empty());
    saveScreenshotIfAsked({0, 0, 320, 60}, "tray-xfce4-panel");

    // Resting on the icon shows the tooltip.
    const auto before = shownPopups();
    move(icon.centreX(), icon.centreY());
    EXPECT_NE(newPopup(before), 0u) << "no tooltip";
    saveScreenshotIfAsked({0, 0, 320, 80}, "tray-xfce4-panel-tooltip");

    click(icon.centreX(), icon.centreY(), 1);
    EXPECT_TRUE(pollUntil([&] { return mainWindowShown(); }, 10s)) << "a left click did not show the window";
    hideWithTheTopBar();

    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(icon, 0)); // "Show Main Window"
    EXPECT_TRUE(pollUntil([&] { return mainWindowShown(); }, 10s)) << "the menu did not show the window";
    hideWithTheTopBar();

    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(icon, 1)); // "Exit"
    EXPECT_EQ(waitForExit(app, 30s), 0) << log("app.log");
    // The panel dropped the icon with the program.
    EXPECT_TRUE(pollUntil([&] { return unlikeBackground(panelStrip(), capture(panelStrip())).empty(); }, 10s));
}

TEST_F(TrayDesktopTest, LxqtPanelShowsTheIconAndItsMenu) {
    if (std::string(LXQT_PANEL_PATH).empty()) GTEST_SKIP() << "lxqt-panel is not installed";
    ASSERT_TRUE(host.start()) << host.log();
    ASSERT_NO_FATAL_FAILURE(startLxqtPanel());
    EXPECT_NE(startHidden().find("tray icon: status notifier"), std::string::npos) << log("app.log");

    const Box icon = iconInPanel();
    ASSERT_FALSE(icon.empty()) << "the icon did not appear in the panel";
    EXPECT_LE(icon.height, kPanelHeight);
    EXPECT_TRUE(shownWindowsOf(app).empty());
    saveScreenshotIfAsked({0, 0, 320, 60}, "tray-lxqt-panel");

    click(icon.centreX(), icon.centreY(), 1);
    EXPECT_TRUE(pollUntil([&] { return mainWindowShown(); }, 10s)) << "a left click did not show the window";
    hideWithTheTopBar();

    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(icon, 0, "tray-lxqt-panel-menu")); // "Show Main Window"
    EXPECT_TRUE(pollUntil([&] { return mainWindowShown(); }, 10s)) << "the menu did not show the window";
    hideWithTheTopBar();

    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(icon, 1, "tray-lxqt-panel-menu")); // "Exit"
    EXPECT_EQ(waitForExit(app, 30s), 0) << log("app.log");
}

// Where the icon theme has the program's icon (an installed package puts it
// there), the panel draws it by name: here a plain magenta square, which
// the program's own pixels are not.
TEST_F(TrayDesktopTest, XfcePanelDrawsTheIconByItsThemeName) {
    const std::string themed = path("data") + "/icons/hicolor/48x48/apps/vazez-app.png";
    fs::create_directories(fs::path(themed).parent_path());
    ASSERT_EQ(testsupport::runTool(CONVERT_PATH, {"-size", "48x48", "xc:#ff00ff", "PNG32:" + themed}).exitCode, 0);
    ASSERT_TRUE(host.start()) << host.log();
    ASSERT_NO_FATAL_FAILURE(startXfcePanel());
    EXPECT_NE(startHidden().find("tray icon: status notifier"), std::string::npos) << log("app.log");

    const Box icon = iconInPanel();
    ASSERT_FALSE(icon.empty()) << "the icon did not appear in the panel";
    saveScreenshotIfAsked({0, 0, 320, 60}, "tray-xfce4-panel-themed");
    int magenta = 0;
    for (uint32_t pixel : capture(icon))
        if ((pixel >> 16 & 0xFF) > 200 && (pixel >> 8 & 0xFF) < 60 && (pixel & 0xFF) > 200) ++magenta;
    EXPECT_GT(magenta, icon.width * icon.height / 2) << "the panel did not draw the theme's icon";
}

TEST_F(TrayDesktopTest, WithoutATrayNothingShowsUntilASecondStartOrAPanelComes) {
    ASSERT_TRUE(host.start()) << host.log();
    EXPECT_NE(startHidden().find("tray icon: none"), std::string::npos) << log("app.log");

    second = startApp({"hide"}, "second.log");
    EXPECT_EQ(waitForExit(second, 30s), 0) << log("second.log");
    // The hand-over's show runs on the first copy's message thread, which on
    // a loaded machine can still be busy with its start-up (the audio device,
    // the first paint) for several seconds after the tray line: a bound, not
    // a wait.
    ASSERT_TRUE(pollUntil([&] { return mainWindowShown(); }, 30s)) << "a second start did not show the window";
    // The window the second start brought back is the program's only one:
    // no stray icon window at the corner of the screen.
    const auto windows = shownWindowsOf(app);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_GE(windows.front().width, kMainWindowWidth);
    hideWithTheTopBar();

    // A panel that comes up later shows the icon, and it works.
    ASSERT_NO_FATAL_FAILURE(startXfcePanel());
    const Box icon = iconInPanel();
    ASSERT_FALSE(icon.empty()) << "the icon did not appear in the later panel";
    click(icon.centreX(), icon.centreY(), 1);
    EXPECT_TRUE(pollUntil([&] { return mainWindowShown(); }, 10s));
}

// Started with no tray at all, the program docks its icon in an XEmbed tray
// that comes up afterwards, and a click on it there shows the window.
TEST_F(TrayDesktopTest, AnXEmbedTrayStartedLaterGetsTheIcon) {
    ASSERT_TRUE(host.start()) << host.log();
    EXPECT_NE(startHidden().find("tray icon: none"), std::string::npos) << log("app.log");
    startTrayer();
    const Box strip{0, 0, 200, 40};
    Box icon;
    ASSERT_TRUE(pollUntil([&] { return !(icon = unlikeBackground(strip, capture(strip))).empty(); }, 10s))
        << "the icon did not dock in the tray started later";
    saveScreenshotIfAsked({0, 0, 200, 40}, "tray-trayer-started-later");
    EXPECT_TRUE(shownWindowsOf(app).empty()) << "docked, not a window of its own";
    click(icon.centreX(), icon.centreY(), 1);
    EXPECT_TRUE(pollUntil([&] { return mainWindowShown(); }, 10s)) << "a click on the docked icon did nothing";
}

TEST_F(TrayDesktopTest, AnXEmbedTrayWithoutAWatcherDocksTheIconWindow) {
    ASSERT_TRUE(host.start()) << host.log();
    ASSERT_NO_FATAL_FAILURE(startTrayer());
    EXPECT_NE(startHidden().find("tray icon: xembed"), std::string::npos) << log("app.log");
    // Docked: the icon window is the tray's child, not a window of its own.
    EXPECT_TRUE(pollUntil([&] { return shownWindowsOf(app).empty(); }, 5s));
}

} // namespace
} // namespace headset::traytest
