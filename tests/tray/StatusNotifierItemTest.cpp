// The StatusNotifierItem on a private session bus (the test runs under
// dbus-run-session), seen from the two sides it talks to: a watcher of the
// test's own, which it registers with (at start, or when the watcher comes
// up later or again), and a host, played by a plain bus client that reads
// its properties, clicks it and walks its menu as a panel does.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <functional>
#include <optional>
#include <thread>
#include <algorithm>

#include <gtest/gtest.h>

#include "FakeWatcher.h"
#include "platform/StatusNotifierItem.h"

namespace headset::traytest {
namespace {

using platform::StatusNotifierItem;

// The interface that serves the item's properties and its click methods; every property read and
// call on StatusNotifierItem::itemPath names it.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// The interface of the menu object at StatusNotifierItem::menuPath; GetLayout, GetProperty, Event
// and EventGroup are called on it.
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// What the item reported on its thread.
struct Reports {
    // Guards seen: the item's callbacks call add on the item's own thread, while the test thread
    // waits or takes snapshots.
    std::mutex mutex;
    std::condition_variable changed;
    // Every report in the order it arrived, with repeats kept, so waitFor can count a second
    // "host" or a second "chosen 3".
    std::vector<std::string> seen;

    void add(std::string what) {
        {
            std::lock_guard lock(mutex);
            // Pushed under the lock, which the inner scope releases before notify_all, so a woken
            // waiter can take the mutex at once.
            seen.push_back(std::move(what));
        }
        changed.notify_all();
    }
    // Waits until what has been reported times times in all.
    bool waitFor(const std::string& what, size_t times = 1) {
        std::unique_lock lock(mutex);
        // The predicate is checked under the lock before any wait, so a report that arrived before
        // the call already counts. After ten seconds it gives up and returns false, which the
        // tests turn into a failure.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            // Counts every occurrence so far, not only new ones: after one earlier "host",
            // waitFor("host", 2) waits for just one more.
            return static_cast<size_t>(std::count(seen.begin(), seen.end(), what)) >= times;
        });
    }
    // A copy taken under the lock, so the whole list can be compared while the item's thread may
    // still add to the original.
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

class StatusNotifierItemTest : public ::testing::Test {
protected:
    // The host side's own connection, separate from the one the item opens; it fails without a
    // session bus, hence the hint.
    StatusNotifierItemTest() { EXPECT_GE(sd_bus_open_user(&host_), 0) << "run under dbus-run-session"; }
    ~StatusNotifierItemTest() override { sd_bus_flush_close_unref(host_); }

    // Builds an item that is not yet on the bus; start() puts it there. Each callback turns an
    // event into a text report, so tests check what the program was told by comparing strings.
    std::unique_ptr<StatusNotifierItem> makeItem() {
        StatusNotifierItem::Description d;
        d.id = "vazez-app";
        d.title = "VELOR 7.1";
        d.tooltip = "VELOR 7.1 tooltip";
        d.iconWidth = 2;
        d.iconHeight = 1;
        // Two pixels, 2 wide by 1 high. The IconPixmap test expects each word back as bytes, most
        // significant first: 0x80FF2010 becomes 80 FF 20 10.
        d.iconPixels = {0x80FF2010u, 0xFF000000u};
        d.iconName = "vazez-app";
        // The ids are not in display order: 3 comes first and 2 second, and the layout test
        // expects both that order and these ids back.
        d.menu = {{3, "Show Main Window"}, {2, "Exit"}};
        StatusNotifierItem::Events e;
        // The coordinates go into the text, so waiting for "activate 10,20" also checks that both
        // numbers arrived unchanged.
        e.activated = [this](int x, int y) { reports_.add("activate " + std::to_string(x) + "," + std::to_string(y)); };
        e.contextMenuRequested = [this](int x, int y) {
            reports_.add("menu at " + std::to_string(x) + "," + std::to_string(y));
        };
        e.menuEntryChosen = [this](int id) { reports_.add("chosen " + std::to_string(id)); };
        // "host" and "no host" are distinct strings, so counting "host" never counts "no host".
        e.hostPresenceChanged = [this](bool present) { reports_.add(present ? "host" : "no host"); };
        return std::make_unique<StatusNotifierItem>(std::move(d), std::move(e));
    }

    // Returns "<error>" on a failed read or a null value, so a failure shows up in the EXPECT_EQ
    // message instead of stopping the test.
    std::string stringProperty(const std::string& service, const char* name) {
        char* value = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = sd_bus_get_property_string(host_, service.c_str(), StatusNotifierItem::itemPath, kItemInterface,
                                                 name, &error, &value);
        sd_bus_error_free(&error);
        std::string text = r >= 0 && value != nullptr ? value : "<error>";
        // The library allocated value; it is released with free, which also accepts the nullptr
        // left by a failed read.
        std::free(value);
        return text;
    }

    // types and args go straight to sd_bus_call_method, so each argument must match its signature
    // letter, e.g. "ii" with 10 and 20. A failure is recorded without stopping the test and names
    // the member; the negative result is returned for ASSERT_GE. reply may be nullptr when the
    // answer is not needed.
    int call(const std::string& service, const char* path, const char* interface, const char* member,
             sd_bus_message** reply, const char* types, auto... args) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = sd_bus_call_method(host_, service.c_str(), path, interface, member, &error, reply, types, args...);
        if (r < 0) ADD_FAILURE() << member << ": " << (error.message != nullptr ? error.message : "failed");
        sd_bus_error_free(&error);
        return r;
    }

    bool nameOnBus(const std::string& name) {
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int has = 0;
        // Asks the bus daemon itself. Any error leaves has at 0, so a failed query reads as "not
        // on the bus".
        if (sd_bus_call_method(host_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", &error, &reply, "s", name.c_str()) >= 0)
            sd_bus_message_read(reply, "b", &has);
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return has != 0;
    }

    // For what only the bus daemon knows: asked until it says so.
    static bool eventually(const std::function<bool()>& condition) {
        // Up to 500 tries 20 ms apart, about ten seconds in all.
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    sd_bus* host_ = nullptr;
    Reports reports_;
};

TEST_F(StatusNotifierItemTest, RegistersWithTheWatcherAndTellsWhetherAHostShowsIt) {
    struct Case {
        const char* name;
        bool watcher;
        bool host;
    };
    // Three setups: with no watcher the item must still start and own its name; with a watcher it
    // must register; and hostPresent must follow what that watcher was built with.
    for (const Case c : {Case{"no watcher", false, false}, Case{"watcher, no host", true, false},
                         Case{"watcher and host", true, true}}) {
        SCOPED_TRACE(c.name);
        // With no watcher, none is built. The watcher lives until the end of the loop body, so it
        // is still up when the item is destroyed.
        std::optional<FakeWatcher> watcher;
        if (c.watcher) {
            watcher.emplace(c.host);
            ASSERT_TRUE(watcher->up());
        }
        auto item = makeItem();
        ASSERT_TRUE(item->start()) << item->error();
        // Checked as soon as start returns, without waiting, so the host state must already be
        // settled when start succeeds.
        EXPECT_EQ(item->hostPresent(), c.host);
        EXPECT_TRUE(nameOnBus(item->busName()));
        // rfind(prefix, 0) == 0 is a prefix test. With pid 1234, for example, the name must begin
        // "org.kde.StatusNotifierItem-1234-", and anything may follow.
        EXPECT_EQ(item->busName().rfind("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-", 0), 0u);
        if (c.watcher) {
            // Registration may reach the watcher after start has returned, so it is waited for.
            ASSERT_TRUE(watcher->waitForRegistrations(1));
            EXPECT_EQ(watcher->registrations().front(), item->busName());
        }
        // Gone from the bus with the object: the watcher drops the icon.
        const std::string name = item->busName();
        item.reset();
        // Only the bus daemon sees the name released, so it is polled.
        EXPECT_TRUE(eventually([&] { return !nameOnBus(name); }));
    }
}

TEST_F(StatusNotifierItemTest, ALaterOrRestartedWatcherGetsTheItemAgain) {
    auto item = makeItem();
    ASSERT_TRUE(item->start()) << item->error();
    // No watcher exists yet, so no host can be known.
    EXPECT_FALSE(item->hostPresent());
    {
        FakeWatcher watcher(false); // a panel starts: its watcher first,
        ASSERT_TRUE(watcher.up());
        // The item registers with a watcher that appears after it started, without being restarted
        // itself.
        ASSERT_TRUE(watcher.waitForRegistrations(1));
        EXPECT_EQ(watcher.registrations().front(), item->busName());
        EXPECT_FALSE(item->hostPresent());
        watcher.announceHost(); // then its host
        // The host is announced after registration, so the change is waited for through the
        // hostPresenceChanged report.
        EXPECT_TRUE(reports_.waitFor("host"));
        EXPECT_TRUE(item->hostPresent());
    } // the panel quits
    // Leaving the block destroyed the watcher; the item must notice and report that the host is
    // gone.
    EXPECT_TRUE(reports_.waitFor("no host"));
    EXPECT_FALSE(item->hostPresent());
    FakeWatcher restarted(true);
    ASSERT_TRUE(restarted.waitForRegistrations(1));
    EXPECT_EQ(restarted.registrations().front(), item->busName());
    // times = 2, because the first "host" report is still in the list.
    EXPECT_TRUE(reports_.waitFor("host", 2));
    EXPECT_TRUE(item->hostPresent());
}

TEST_F(StatusNotifierItemTest, AHostReadsTheIconTooltipAndMenuPath) {
    FakeWatcher watcher(true);
    auto item = makeItem();
    ASSERT_TRUE(item->start()) << item->error();
    const auto service = item->busName();

    EXPECT_EQ(stringProperty(service, "Id"), "vazez-app");
    EXPECT_EQ(stringProperty(service, "Title"), "VELOR 7.1");
    // Status and Category are not in the Description; these are the values the item supplies
    // itself.
    EXPECT_EQ(stringProperty(service, "Status"), "Active");
    EXPECT_EQ(stringProperty(service, "Category"), "ApplicationStatus");
    EXPECT_EQ(stringProperty(service, "IconName"), "vazez-app");
    // Not set either; it reads as an empty string, not as an error.
    EXPECT_EQ(stringProperty(service, "AttentionIconName"), "");

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    ASSERT_GE(sd_bus_get_property(host_, service.c_str(), StatusNotifierItem::itemPath, kItemInterface, "Menu", &error,
                                  &reply, "o"),
              0);
    const char* menuPath = nullptr;
    ASSERT_GE(sd_bus_message_read(reply, "o", &menuPath), 0);
    EXPECT_STREQ(menuPath, StatusNotifierItem::menuPath);
    reply = sd_bus_message_unref(reply);

    // The icon: width, height, then ARGB with the most significant byte first.
    ASSERT_GE(sd_bus_get_property(host_, service.c_str(), StatusNotifierItem::itemPath, kItemInterface, "IconPixmap",
                                  &error, &reply, "a(iiay)"),
              0);
    // The array holds one struct per icon size; only the first is read.
    ASSERT_GT(sd_bus_message_enter_container(reply, 'a', "(iiay)"), 0);
    ASSERT_GT(sd_bus_message_enter_container(reply, 'r', "iiay"), 0);
    int32_t width = 0, height = 0;
    ASSERT_GE(sd_bus_message_read(reply, "ii", &width, &height), 0);
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    ASSERT_GE(sd_bus_message_read_array(reply, 'y', reinterpret_cast<const void**>(&bytes), &size), 0);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    // 2 × 1 pixels × 4 bytes each = 8.
    ASSERT_EQ(size, 8u);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), (std::vector<uint8_t>{0x80, 0xFF, 0x20, 0x10, 0xFF, 0, 0, 0}));
    reply = sd_bus_message_unref(reply);

    // The tooltip: (icon name, icon pixmaps, title, description).
    ASSERT_GE(sd_bus_get_property(host_, service.c_str(), StatusNotifierItem::itemPath, kItemInterface, "ToolTip",
                                  &error, &reply, "(sa(iiay)ss)"),
              0);
    // The tooltip's four fields in order. The icon name is read only to move past it and the
    // pixmaps are skipped, since only the title is checked.
    ASSERT_GT(sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss"), 0);
    const char *iconName = nullptr, *title = nullptr, *text = nullptr;
    ASSERT_GE(sd_bus_message_read(reply, "s", &iconName), 0);
    ASSERT_GE(sd_bus_message_skip(reply, "a(iiay)"), 0);
    ASSERT_GE(sd_bus_message_read(reply, "ss", &title, &text), 0);
    EXPECT_STREQ(title, "VELOR 7.1 tooltip");
    reply = sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
}

TEST_F(StatusNotifierItemTest, ClicksOnTheIconReachTheProgram) {
    FakeWatcher watcher(true);
    auto item = makeItem();
    ASSERT_TRUE(item->start()) << item->error();
    const auto service = item->busName();
    // A nullptr reply: only the call's success matters here.
    ASSERT_GE(call(service, StatusNotifierItem::itemPath, kItemInterface, "Activate", nullptr, "ii", 10, 20), 0);
    EXPECT_TRUE(reports_.waitFor("activate 10,20"));
    ASSERT_GE(call(service, StatusNotifierItem::itemPath, kItemInterface, "ContextMenu", nullptr, "ii", 30, 40), 0);
    EXPECT_TRUE(reports_.waitFor("menu at 30,40"));
    // A middle click and the wheel are answered and do nothing.
    ASSERT_GE(call(service, StatusNotifierItem::itemPath, kItemInterface, "SecondaryActivate", nullptr, "ii", 1, 1), 0);
    ASSERT_GE(call(service, StatusNotifierItem::itemPath, kItemInterface, "Scroll", nullptr, "is", 1, "vertical"), 0);
    // Only Activate and ContextMenu should have produced a report; a report from the middle click
    // or the wheel would raise the count above two.
    EXPECT_EQ(reports_.snapshot().size(), 2u);
}

// The layout a panel reads: the root, then "Show Main Window" (3) above
// "Exit" (2), each a labelled, enabled, shown entry without children.
TEST_F(StatusNotifierItemTest, TheMenuLayoutAndItsClicks) {
    FakeWatcher watcher(true);
    auto item = makeItem();
    ASSERT_TRUE(item->start()) << item->error();
    const auto service = item->busName();

    sd_bus_message* reply = nullptr;
    // Parent id 0 is the root and the depth is -1. The final 0 is the element count of the empty
    // "as" array of property names.
    ASSERT_GE(call(service, StatusNotifierItem::menuPath, kMenuInterface, "GetLayout", &reply, "iias", 0, -1, 0), 0);
    uint32_t revision = 0;
    ASSERT_GE(sd_bus_message_read(reply, "u", &revision), 0);
    // Only required to be positive; no particular value is expected.
    EXPECT_GT(revision, 0u);
    ASSERT_GT(sd_bus_message_enter_container(reply, 'r', "ia{sv}av"), 0);
    int32_t rootId = -1;
    ASSERT_GE(sd_bus_message_read(reply, "i", &rootId), 0);
    EXPECT_EQ(rootId, 0);
    // The root's own properties are not checked.
    ASSERT_GE(sd_bus_message_skip(reply, "a{sv}"), 0);
    ASSERT_GT(sd_bus_message_enter_container(reply, 'a', "v"), 0);
    std::vector<std::pair<int, std::string>> children;
    // Each child is a variant wrapping an (ia{sv}av) struct; enter_container returns 0 at the end
    // of the array, which ends the loop.
    while (sd_bus_message_enter_container(reply, 'v', "(ia{sv}av)") > 0) {
        ASSERT_GT(sd_bus_message_enter_container(reply, 'r', "ia{sv}av"), 0);
        int32_t id = 0;
        ASSERT_GE(sd_bus_message_read(reply, "i", &id), 0);
        std::string label;
        // -1 means the property was never sent, so the checks below fail when enabled or visible
        // is missing as well as when it is false.
        int enabled = -1, visible = -1;
        ASSERT_GT(sd_bus_message_enter_container(reply, 'a', "{sv}"), 0);
        while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
            const char* key = nullptr;
            ASSERT_GE(sd_bus_message_read(reply, "s", &key), 0);
            const std::string k = key;
            const char* s = nullptr;
            if (k == "label") {
                ASSERT_GE(sd_bus_message_read(reply, "v", "s", &s), 0);
                label = s;
            } else if (k == "enabled")
                ASSERT_GE(sd_bus_message_read(reply, "v", "b", &enabled), 0);
            else if (k == "visible")
                ASSERT_GE(sd_bus_message_read(reply, "v", "b", &visible), 0);
            else
                ASSERT_GE(sd_bus_message_skip(reply, "v"), 0);
            ASSERT_GE(sd_bus_message_exit_container(reply), 0);
        }
        ASSERT_GE(sd_bus_message_exit_container(reply), 0);
        EXPECT_EQ(enabled, 1) << label;
        EXPECT_EQ(visible, 1) << label;
        // The entry's children are skipped; the expected entries have none.
        ASSERT_GE(sd_bus_message_skip(reply, "av"), 0);
        ASSERT_GE(sd_bus_message_exit_container(reply), 0);
        // Out of the struct, then out of the variant, so the next enter_container sees the next
        // child.
        ASSERT_GE(sd_bus_message_exit_container(reply), 0);
        children.emplace_back(id, label);
    }
    reply = sd_bus_message_unref(reply);
    EXPECT_EQ(children, (std::vector<std::pair<int, std::string>>{{3, "Show Main Window"}, {2, "Exit"}}));

    // Properties are looked up by entry id; 2 is "Exit".
    ASSERT_GE(call(service, StatusNotifierItem::menuPath, kMenuInterface, "GetProperty", &reply, "is", 2, "label"), 0);
    const char* label = nullptr;
    ASSERT_GE(sd_bus_message_read(reply, "v", "s", &label), 0);
    EXPECT_STREQ(label, "Exit");
    reply = sd_bus_message_unref(reply);

    // Only "clicked" on an existing entry counts; hovering, opening and
    // unknown ids do nothing. The last click tells that the others were
    // dealt with before it.
    struct Event {
        int id;
        const char* type;
    };
    for (const Event e : {Event{3, "hovered"}, Event{0, "opened"}, Event{99, "clicked"}, Event{3, "clicked"},
                          Event{2, "clicked"}}) {
        // Each Event passes an id, the event type, a variant holding an empty string, and a
        // timestamp of 0.
        ASSERT_GE(call(service, StatusNotifierItem::menuPath, kMenuInterface, "Event", nullptr, "isvu", e.id, e.type,
                       "s", "", 0u),
                  0);
    }
    ASSERT_TRUE(reports_.waitFor("chosen 2"));
    // Both the contents and the order are checked: 3 first, then 2.
    EXPECT_EQ(reports_.snapshot(), (std::vector<std::string>{"chosen 3", "chosen 2"}));

    // Panels that send events in groups: the unknown ids come back.
    ASSERT_GE(call(service, StatusNotifierItem::menuPath, kMenuInterface, "EventGroup", &reply, "a(isvu)", 2, 3,
                   "clicked", "s", "", 0u, 42, "clicked", "s", "", 0u),
              0);
    const int32_t* unknown = nullptr;
    size_t size = 0;
    // The reply is an array of the int32 ids that were not found.
    ASSERT_GE(sd_bus_message_read_array(reply, 'i', reinterpret_cast<const void**>(&unknown), &size), 0);
    // size is in bytes, so one id means 4.
    ASSERT_EQ(size, sizeof(int32_t));
    EXPECT_EQ(unknown[0], 42);
    reply = sd_bus_message_unref(reply);
    // times = 2, because "chosen 3" was already reported once by the single events above.
    EXPECT_TRUE(reports_.waitFor("chosen 3", 2));

    // Unknown items are errors, not crashes.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // There is no entry 99, so the call must come back as an error reply.
    EXPECT_LT(sd_bus_call_method(host_, service.c_str(), StatusNotifierItem::menuPath, kMenuInterface, "GetLayout",
                                 &error, nullptr, "iias", 99, -1, 0),
              0);
    sd_bus_error_free(&error);
}

TEST_F(StatusNotifierItemTest, WithoutASessionBusItSaysWhy) {
    // getenv is checked before copying, because building a std::string from a null pointer is
    // undefined.
    const std::string saved = std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    // A socket path that does not exist, so the item cannot connect when start runs.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    auto item = makeItem();
    EXPECT_FALSE(item->start());
    // A failed start must leave a reason in error().
    EXPECT_FALSE(item->error().empty());
    EXPECT_FALSE(item->hostPresent());
    // The fixture's constructor opens the session bus from this variable, so the old address is
    // put back.
    setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
}

} // namespace
} // namespace headset::traytest
