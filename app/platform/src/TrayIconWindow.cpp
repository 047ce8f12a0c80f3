/*
 * Opens a short-lived X connection on each call, either to see whether an XEmbed system tray runs
 * or to mark an existing window as a fixed-size XEmbed client. Preparing also resizes the window;
 * reasserting only rewrites its properties. Each returns false only when no display opens.
 */
#include "platform/TrayIconWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

namespace headset::platform {
namespace {

// Properties live on the server, so a connection of our own can set them on
// the window JUCE created.
void describe(Display* display, unsigned long window, int width, int height) {
    // XEmbed: version 0, XEMBED_MAPPED (the embedder keeps the window shown).
    const long embedInfo[2] = {0, 1};
    const Atom xembedInfo = XInternAtom(display, "_XEMBED_INFO", False);
    // Format 32 data is passed to Xlib as an array of long, two items here.
    XChangeProperty(display, window, xembedInfo, xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(embedInfo), 2);

    if (XSizeHints* hints = XAllocSizeHints()) {
        // Equal minimum, maximum and base sizes ask the window manager for a window that cannot be
        // resized.
        hints->flags = PMinSize | PMaxSize | PBaseSize;
        hints->min_width = hints->max_width = hints->base_width = width;
        hints->min_height = hints->max_height = hints->base_height = height;
        XSetWMNormalHints(display, window, hints);
        XFree(hints);
    }
}

} // namespace

bool xembedTrayHostPresent() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    // The tray manager owns a selection named per screen: screen 0 gives _NET_SYSTEM_TRAY_S0.
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    const bool present = XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
    XCloseDisplay(display);
    return present;
}

bool prepareTrayIconWindow(unsigned long window, int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    describe(display, window, width, height);
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Waits until the server has handled the property and resize requests before the connection
    // closes.
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

bool reassertTrayIconWindow(unsigned long window, int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    describe(display, window, width, height);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

} // namespace headset::platform
