#pragma once
// Notices an XEmbed tray host coming up on the default screen. A tray host
// that takes the screen's _NET_SYSTEM_TRAY_S<n> selection announces itself
// with a MANAGER client message to the root window, sent with
// StructureNotifyMask; the watch selects that mask on the root window over
// an X connection of its own. The caller waits for fd() to become readable
// in its own event loop and then asks trayAppeared(): nothing wakes while
// the server sends nothing.
#include <memory>

namespace headset::platform {

class XEmbedTrayWatch {
public:
    // Opens the default display; without one, valid() is false and the
    // watch never reports.
    XEmbedTrayWatch();
    ~XEmbedTrayWatch();
    XEmbedTrayWatch(const XEmbedTrayWatch&) = delete;
    XEmbedTrayWatch& operator=(const XEmbedTrayWatch&) = delete;

    bool valid() const;
    // The connection's file descriptor (-1 when not valid).
    int fd() const;
    // Reads every event that has arrived; true when a tray host of this
    // screen announced itself among them. Never blocks.
    bool trayAppeared();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

} // namespace headset::platform
