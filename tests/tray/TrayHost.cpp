/*
 * Starts a tray host process with its output logged to a fresh temporary file, and asks the X
 * server about windows through short-lived display connections. The constructor spawns the
 * process. waitUntilReady polls for up to ten seconds until some client owns the screen-0 system
 * tray selection. The destructor sends SIGTERM, reaps the child and then deletes the log.
 * describeWindow reports whether a window has been reparented away from the root, whether it is
 * viewable, and its bounds in root coordinates.
 */
#include "TrayHost.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>

#include "MessageLoop.h"
#include "ProcessSpawn.h"

namespace headset::traytest {

TrayHost::TrayHost(std::string program, std::vector<std::string> args)
    : logPath_(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("tray-host", ".log")
                   .getFullPathName()
                   .toStdString()) {
    pid_ = testsupport::spawnProcessLogged(program, args, logPath_);
}

TrayHost::~TrayHost() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Reaping the child after SIGTERM keeps it from lingering as a zombie, and it has exited
        // before its log file is removed.
        waitpid(pid_, nullptr, 0);
    }
    std::remove(logPath_.c_str());
}

bool TrayHost::waitUntilReady() {
    // Without a positive pid there is no host process to wait for.
    if (pid_ <= 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    const bool ready = testloop::pumpUntil([&] { return XGetSelectionOwner(display, selection) != None; },
                                           std::chrono::seconds(10));
    XCloseDisplay(display);
    return ready;
}

DockedWindow describeWindow(unsigned long window) {
    DockedWindow result;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return result;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        if (children != nullptr) XFree(children);
        // A window that is still a direct child of the root has not been embedded. The children
        // list is freed because only the parent is needed.
        result.embedded = parent != root;
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) != 0) {
        result.viewable = attributes.map_state == IsViewable;
        int x = 0, y = 0;
        Window child = 0;
        // Mapping the window's origin (0,0) into root coordinates gives its on-screen position.
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
        result.screenBounds = {x, y, attributes.width, attributes.height};
    }
    XCloseDisplay(display);
    return result;
}

} // namespace headset::traytest
