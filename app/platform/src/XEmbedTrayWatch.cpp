/*
 * Keeps its own X connection listening on the root window, so a caller can watch fd() and call
 * trayAppeared to learn when a tray manager takes this screen's tray selection. If no display
 * opens, connection_ stays null: valid is false, fd is -1 and trayAppeared returns false.
 */
#include "platform/XEmbedTrayWatch.h"

#include <X11/Xlib.h>

#include <string>

namespace headset::platform {

struct XEmbedTrayWatch::Connection {
    Display* display = nullptr;
    Atom manager = None;   // MANAGER
    Atom selection = None; // _NET_SYSTEM_TRAY_S<screen>
};

XEmbedTrayWatch::XEmbedTrayWatch() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    connection_ = std::make_unique<Connection>();
    connection_->display = display;
    connection_->manager = XInternAtom(display, "MANAGER", False);
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    connection_->selection = XInternAtom(display, selection.c_str(), False);
    // A tray manager announces itself with a MANAGER client message sent to the root window under
    // this mask, so selecting it delivers that message.
    XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask);
    XFlush(display);
}

XEmbedTrayWatch::~XEmbedTrayWatch() {
    if (connection_) XCloseDisplay(connection_->display);
}

bool XEmbedTrayWatch::valid() const { return connection_ != nullptr; }

int XEmbedTrayWatch::fd() const { return connection_ ? ConnectionNumber(connection_->display) : -1; }

bool XEmbedTrayWatch::trayAppeared() {
    if (!connection_) return false;
    Display* display = connection_->display;
    bool appeared = false;
    // XPending reads what the socket holds without waiting for more.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // MANAGER: data.l = {time, selection, owner window, ...}.
        if (event.type == ClientMessage && event.xclient.message_type == connection_->manager &&
            event.xclient.format == 32 && static_cast<Atom>(event.xclient.data.l[1]) == connection_->selection)
            appeared = true;
    }
    return appeared;
}

} // namespace headset::platform
