// vazez-app started as a person starts it, on the real driver host, in the
// test's X server: the "hide" argument, a second copy handing over to the
// first, the window's hide button and Alt+F4, and quitting with the
// settings written. Windows are found and driven with xdotool; every wait
// is for something the program shows or writes.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "ProcessSpawn.h"
#include "ProgramWait.h"
#include "RealHostProcess.h"
#include "ToolRunner.h"

using namespace headset;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::pollUntil;
using testsupport::readFile;
using testsupport::waitForExit;

// The Chinese title (the first language) starts with this.
constexpr const char* kTitlePattern = "^VELOR 7\\.1";

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class AppTest : public ::testing::Test {
protected:
    AppTest() {
        // A home, runtime folder and data overlay of the test's own: the
        // program's settings, its instance socket and what it writes.
        testsupport::usePrivateUserFolders(folder.path(), host.runtimeFolder());
    }
    ~AppTest() override {
        for (pid_t pid : {second, first})
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
    }

    pid_t startApp(const std::vector<std::string>& args, const std::string& log) {
        return testsupport::spawnProcessLogged(APP_PATH, args, folder.path() + "/" + log);
    }
    // The first copy, up with its window shown or hidden.
    void startFirst(const std::vector<std::string>& args = {}) {
        first = startApp(args, "first.log");
        ASSERT_GT(first, 0);
        ASSERT_TRUE(pollUntil([&] { return log("first.log").find("vazez-app: started") != std::string::npos; }, 30s))
            << log("first.log");
    }
    std::string log(const std::string& name) const { return readFile(folder.path() + "/" + name); }

    static std::string xdotool(const std::vector<std::string>& args, int* exitCode = nullptr) {
        const auto result = testsupport::runTool(XDOTOOL_PATH, args);
        if (exitCode != nullptr) *exitCode = result.exitCode;
        return result.output;
    }
    static std::string mainWindowId() {
        std::istringstream ids(xdotool({"search", "--name", kTitlePattern}));
        std::string id;
        ids >> id;
        return id;
    }
    static bool mainWindowShown() {
        int code = 1;
        xdotool({"search", "--onlyvisible", "--name", kTitlePattern}, &code);
        return code == 0;
    }
    static Geometry geometryOf(const std::string& id) {
        Geometry g;
        std::istringstream lines(xdotool({"getwindowgeometry", "--shell", id}));
        std::string line;
        while (std::getline(lines, line)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const auto key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") g.x = value;
            if (key == "Y") g.y = value;
            if (key == "WIDTH") g.width = value;
            if (key == "HEIGHT") g.height = value;
        }
        return g;
    }
    static void clickAt(int x, int y) {
        xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
        xdotool({"click", "1"});
    }

    realhost::TempFolder folder;
    realhost::RealHostProcess host;
    pid_t first = -1;
    pid_t second = -1;
};

TEST_F(AppTest, TheWordHideAnywhereInTheCommandLineStartsTheWindowHidden) {
    ASSERT_TRUE(host.start()) << host.log();
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{}, true},
        {{"hide"}, false},
        {{"--nohideaway"}, false}, // inside a longer word
        {{"HIDE"}, true},          // case matters
        {{"hid", "e"}, true},      // the letters split over two arguments
    };
    for (const auto& [args, shown] : cases) {
        SCOPED_TRACE(args.empty() ? std::string("(none)") : args[0]);
        startFirst(args);
        // The headset's arrival, a second later, is long after start-up.
        ASSERT_TRUE(pollUntil([&] { return log("first.log").find("connected") != std::string::npos; }, 10s));
        EXPECT_EQ(mainWindowShown(), shown) << log("first.log");
        // Hidden, the window gives its native window back (it comes back
        // when shown, see ASecondCopyHandsOverAndTheFirstShowsItsWindow).
        EXPECT_EQ(!mainWindowId().empty(), shown) << "a native window exists only while shown";
        kill(first, SIGTERM);
        EXPECT_EQ(waitForExit(first, 30s), 0) << log("first.log");
    }
}

TEST_F(AppTest, ASecondCopyHandsOverAndTheFirstShowsItsWindow) {
    ASSERT_TRUE(host.start()) << host.log();
    startFirst({"hide"});
    ASSERT_TRUE(pollUntil([&] { return log("first.log").find("connected") != std::string::npos; }, 10s));
    ASSERT_FALSE(mainWindowShown());

    // Even a second start with "hide" brings the window back.
    second = startApp({"hide"}, "second.log");
    EXPECT_EQ(waitForExit(second, 30s), 0) << log("second.log");
    EXPECT_TRUE(pollUntil(mainWindowShown, 10s));
    EXPECT_EQ(log("second.log").find("vazez-app: started"), std::string::npos) << "the second copy shows nothing";
    EXPECT_EQ(xdotool({"search", "--name", kTitlePattern}).find('\n'), xdotool({"search", "--name", kTitlePattern}).rfind('\n'))
        << "one main window";

    // The first copy still runs and answers the next start as well.
    ASSERT_EQ(waitpid(first, nullptr, WNOHANG), 0);
    const auto id = mainWindowId();
    const auto g = geometryOf(id);
    clickAt(g.x + 885, g.y + 15); // the top bar's hide button
    ASSERT_TRUE(pollUntil([] { return !mainWindowShown(); }, 10s));
    second = startApp({}, "third.log");
    EXPECT_EQ(waitForExit(second, 30s), 0) << log("third.log");
    EXPECT_TRUE(pollUntil(mainWindowShown, 10s));
    // Shown again where and as large as it was.
    const auto again = geometryOf(mainWindowId());
    EXPECT_EQ(std::tie(again.x, again.y, again.width, again.height), std::tie(g.x, g.y, g.width, g.height));
}

// A copy that was killed leaves its socket behind but not its lock: the next
// start runs as the first copy, and hands-over work again.
TEST_F(AppTest, ACopyThatWasKilledLeavesNothingInTheNextOnesWay) {
    ASSERT_TRUE(host.start()) << host.log();
    startFirst();
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    ASSERT_TRUE(fs::exists(folder.path() + "/xdg/VELOR.sock"));

    startFirst({"hide"});
    second = startApp({}, "second.log");
    EXPECT_EQ(waitForExit(second, 30s), 0) << log("second.log");
    EXPECT_TRUE(pollUntil(mainWindowShown, 10s));
}

// Another user of the machine (a home and runtime folder of their own, no
// headset) starts a copy while this user's runs: both run, each with its
// window. One copy per user, not per machine.
TEST_F(AppTest, AnotherUsersCopyRunsBesideThisOne) {
    ASSERT_TRUE(host.start()) << host.log();
    startFirst();
    ASSERT_TRUE(pollUntil(mainWindowShown, 10s));

    const std::string other = folder.path() + "/other";
    for (const char* sub : {"/home", "/xdg", "/data", "/no-host"}) fs::create_directories(other + sub);
    fs::permissions(other + "/xdg", fs::perms::owner_all);
    const std::pair<const char*, std::string> otherUser[] = {{"HOME", other + "/home"},
                                                             {"XDG_RUNTIME_DIR", other + "/xdg"},
                                                             {"XDG_DATA_HOME", other + "/data"},
                                                             {"VELORCN_RUNTIME_DIR", other + "/no-host"}};
    std::vector<std::pair<const char*, std::string>> saved;
    for (const auto& [name, value] : otherUser) {
        saved.emplace_back(name, std::getenv(name));
        setenv(name, value.c_str(), 1);
    }
    second = startApp({}, "other-user.log");
    for (const auto& [name, value] : saved) setenv(name, value.c_str(), 1);

    ASSERT_TRUE(pollUntil([&] { return log("other-user.log").find("vazez-app: started") != std::string::npos; }, 30s))
        << log("other-user.log");
    EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0) << "the other user's copy still runs";
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "this user's copy still runs";
    std::istringstream shown(xdotool({"search", "--onlyvisible", "--name", kTitlePattern}));
    int windows = 0;
    for (std::string id; shown >> id;) ++windows;
    EXPECT_EQ(windows, 2);
}

TEST_F(AppTest, AltF4HidesTheWindowAndTheProgramKeepsRunning) {
    ASSERT_TRUE(host.start()) << host.log();
    startFirst();
    ASSERT_TRUE(pollUntil(mainWindowShown, 10s));
    const auto id = mainWindowId();
    xdotool({"windowfocus", "--sync", id});
    xdotool({"key", "alt+F4"});
    ASSERT_TRUE(pollUntil([] { return !mainWindowShown(); }, 10s));
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "still running";
}

TEST_F(AppTest, TheSystemsQuitRequestEndsTheProgramWithItsSettingsWritten) {
    ASSERT_TRUE(host.start()) << host.log();
    startFirst();
    const auto g = geometryOf(mainWindowId());
    ASSERT_TRUE(pollUntil([&] { return log("first.log").find("connected") != std::string::npos; }, 10s));
    clickAt(g.x + 65, g.y + 80 + 325); // the 7.1 page button
    // Its switch is stored in the settings store at once, and the store
    // writes its file 3 s later or at exit: quit before that.
    clickAt(g.x + 130 + 34 + 30, g.y + 80 + 60 + 15);
    // Then the volume page's monitor switch, which the driver shows: once it
    // is on, the clicks before it have been handled too.
    clickAt(g.x + 65, g.y + 80 + 65);
    clickAt(g.x + 130 + 34 + 30, g.y + 80 + 60 + 13);
    ASSERT_TRUE(pollUntil([&] { return host.velorctl({"mixer"}).output.find("switchMonitor 1") != std::string::npos; }, 10s));
    kill(first, SIGTERM);
    EXPECT_EQ(waitForExit(first, 30s), 0) << log("first.log");
    const auto settings = readFile(folder.path() + "/home/.VELOR71/VELOR71.settings");
    EXPECT_NE(settings.find("v71 switch"), std::string::npos) << settings;
}

// The top bar's settings and help buttons open their dialogs modally over
// the window; Alt+F4 ends the settings dialog, and a quit request while the
// about dialog is open still ends the program cleanly.
TEST_F(AppTest, TheTopBarOpensTheSettingsAndAboutDialogs) {
    ASSERT_TRUE(host.start()) << host.log();
    startFirst();
    ASSERT_TRUE(pollUntil(mainWindowShown, 10s));
    const auto g = geometryOf(mainWindowId());
    // Titles in the first language: text 44 "设置" and text 46 "关于".
    const char* settingsTitle = "^\xE8\xAE\xBE\xE7\xBD\xAE$";
    const char* aboutTitle = "^\xE5\x85\xB3\xE4\xBA\x8E$";
    const auto shownWindow = [](const char* title) {
        std::istringstream ids(xdotool({"search", "--onlyvisible", "--name", title}));
        std::string id;
        ids >> id;
        return id;
    };

    clickAt(g.x + 779, g.y + 15); // settings
    std::string dialog;
    ASSERT_TRUE(pollUntil([&] { return !(dialog = shownWindow(settingsTitle)).empty(); }, 10s));
    const auto d = geometryOf(dialog);
    EXPECT_EQ(d.width, 240);
    EXPECT_EQ(d.height, 120);
    xdotool({"windowfocus", "--sync", dialog});
    xdotool({"key", "alt+F4"});
    ASSERT_TRUE(pollUntil([&] { return shownWindow(settingsTitle).empty(); }, 10s));
    EXPECT_TRUE(mainWindowShown()) << "Alt+F4 ended the dialog, not the window";

    clickAt(g.x + 813, g.y + 15); // help
    ASSERT_TRUE(pollUntil([&] { return !(dialog = shownWindow(aboutTitle)).empty(); }, 10s));
    EXPECT_EQ(geometryOf(dialog).width, 300);
    kill(first, SIGTERM);
    EXPECT_EQ(waitForExit(first, 30s), 0) << log("first.log");
}

// Minimising needs a window manager (a bare Xvfb has no minimised state):
// openbox runs for this test. The top bar's minimise button iconifies the
// window; a second start restores it.
TEST_F(AppTest, MinimiseFromTheTopBarAndASecondCopyRestores) {
#if defined(OPENBOX_PATH) && defined(XPROP_PATH)
    ASSERT_TRUE(host.start()) << host.log();
    pid_t wm = testsupport::spawnProcessLogged(OPENBOX_PATH, {"--sm-disable"}, folder.path() + "/wm.log");
    ASSERT_GT(wm, 0);
    // The window manager owns the screen once it has set its check window.
    ASSERT_TRUE(pollUntil([] { return testsupport::runTool(XPROP_PATH, {"-root", "_NET_SUPPORTING_WM_CHECK"})
                                          .output.find("window id") != std::string::npos; }, 10s));
    startFirst();
    ASSERT_TRUE(pollUntil(mainWindowShown, 10s));
    const auto id = mainWindowId();
    const auto state = [&] { return testsupport::runTool(XPROP_PATH, {"-id", id, "WM_STATE"}).output; };
    ASSERT_TRUE(pollUntil([&] { return state().find("Normal") != std::string::npos; }, 10s)) << state();

    const auto g = geometryOf(id);
    clickAt(g.x + 855, g.y + 15); // the top bar's minimise button
    EXPECT_TRUE(pollUntil([&] { return state().find("Iconic") != std::string::npos; }, 10s)) << state();

    second = startApp({}, "second.log");
    EXPECT_EQ(waitForExit(second, 30s), 0) << log("second.log");
    EXPECT_TRUE(pollUntil([&] { return state().find("Normal") != std::string::npos && mainWindowShown(); }, 10s))
        << state();

    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
#else
    GTEST_SKIP() << "openbox or xprop not installed";
#endif
}

// The tray icon in a real tray host (trayer, docked at the top left): a
// left click brings the hidden window back, and the menu's "Exit" (the
// second item, under the pointer that opened it) quits with status 0.
TEST_F(AppTest, TheTrayIconBringsTheWindowBackAndItsExitQuits) {
    ASSERT_TRUE(host.start()) << host.log();
    const pid_t trayer = testsupport::spawnProcessLogged(
        "/usr/bin/trayer",
        {"--edge", "top", "--align", "left", "--height", "40", "--widthtype", "request", "--SetDockType", "false",
         "--SetPartialStrut", "false"},
        folder.path() + "/trayer.log");
    ASSERT_GT(trayer, 0);
    const auto panel = [] {
        std::istringstream ids(xdotool({"search", "--name", "^panel$"}));
        std::string id;
        ids >> id;
        return id;
    };
    ASSERT_TRUE(pollUntil([&] { return !panel().empty(); }, 10s)) << log("trayer.log");

    startFirst({"hide"});
    ASSERT_FALSE(mainWindowShown());
    // The panel grows to the icon's 30 pixels once the icon has docked.
    Geometry p;
    ASSERT_TRUE(pollUntil([&] { return (p = geometryOf(panel())).width >= 30; }, 10s));
    const int iconX = p.x + p.width / 2, iconY = p.y + p.height / 2;

    clickAt(iconX, iconY);
    EXPECT_TRUE(pollUntil(mainWindowShown, 10s));

    xdotool({"mousemove", "--sync", std::to_string(iconX), std::to_string(iconY)});
    xdotool({"click", "3"});
    // The menu opens 50 ms later at the pointer; it takes a click once it
    // has been open a quarter of a second, and a press held like a person's.
    std::this_thread::sleep_for(500ms);
    xdotool({"mousemove", "--sync", std::to_string(iconX + 20), std::to_string(iconY + 36)});
    std::this_thread::sleep_for(400ms);
    xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(100ms);
    xdotool({"mouseup", "1"});
    EXPECT_EQ(waitForExit(first, 30s), 0) << log("first.log");

    kill(trayer, SIGTERM);
    waitpid(trayer, nullptr, 0);
}

} // namespace
