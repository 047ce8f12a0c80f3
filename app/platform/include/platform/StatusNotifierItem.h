#pragma once
// The program's icon in a desktop's notification area as most Linux desktops
// show one today: a StatusNotifierItem on the user's session bus, with its
// menu exported as a com.canonical.dbusmenu object. The desktop's panel (the
// "host") draws the icon, its tooltip and its menu itself; the item only
// answers the host's questions and hears its clicks.
//
// The item registers with the session's StatusNotifierWatcher, and again
// whenever a watcher (re)appears, so an icon comes back when the panel
// restarts. Everything it exports is fixed when it is made: the icon, the
// texts and the menu do not change while it lives.
//
// Threads: one thread of the item's own serves the bus. It sleeps in poll()
// on the bus connection and a wake-up event, without a timeout unless a call
// of ours is waiting for its answer. The events below run on that thread;
// a caller with a GUI posts them on to its own thread. Construction, start()
// and destruction belong to one thread of the caller's.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace headset::platform {

class StatusNotifierConnection;

class StatusNotifierItem {
public:
    struct MenuEntry {
        int id = 0;        // non-zero; 0 is the menu's root
        std::string label; // shown as written (no mnemonic)
    };
    struct Description {
        std::string id;      // stable name of the program, e.g. "vazez-app"
        std::string title;   // the program's name as a person reads it
        std::string tooltip; // one line shown when the pointer rests on the icon
        // The icon: width x height pixels, row by row, each 0xAARRGGBB
        // (straight, not premultiplied alpha).
        int iconWidth = 0;
        int iconHeight = 0;
        std::vector<uint32_t> iconPixels;
        // The icon's name in the desktop's icon theme, for hosts that look
        // a name up before they take the pixels; empty: none.
        std::string iconName;
        std::vector<MenuEntry> menu;
    };
    struct Events {
        // Primary click on the icon, at the screen position the host gives
        // (0, 0 when it gives none).
        std::function<void(int x, int y)> activated;
        // A host without menu support asks the item to show its menu there.
        std::function<void(int x, int y)> contextMenuRequested;
        // A menu entry was chosen (its id).
        std::function<void(int id)> menuEntryChosen;
        // A host appeared or went away (the watcher says so).
        std::function<void(bool present)> hostPresenceChanged;
    };

    StatusNotifierItem(Description description, Events events);
    // Unregisters (the connection closes, the watcher and host drop the
    // icon at once) and stops the thread.
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Connects to the session bus, exports the item and its menu, registers
    // with the watcher when there is one and starts the thread. False when
    // there is no session bus to speak to (error() says why); the item is
    // then useless. When it returns true, hostPresent() tells whether a host
    // shows the icon right now.
    bool start();
    bool hostPresent() const;
    // The bus name the item registered under (empty before start()).
    std::string busName() const;
    const std::string& error() const { return error_; }

    // Object paths of the item and its menu on the bus.
    static constexpr const char* itemPath = "/StatusNotifierItem";
    static constexpr const char* menuPath = "/MenuBar";

private:
    Description description_;
    Events events_;
    std::string error_;
    std::unique_ptr<StatusNotifierConnection> connection_;
};

} // namespace headset::platform
