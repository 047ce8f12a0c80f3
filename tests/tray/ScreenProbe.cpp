/*
 * Looks at the X screen for tests: the pixels of a box of the root window, the top-level windows a
 * process shows, the override-redirect popups and a window's geometry. Each call opens its own
 * display connection through Connection and closes it on return, so nothing is kept between calls.
 * capture returns row-major 24-bit pixels, which changedPart and unlikeBackground reduce to the
 * smallest box around differing pixels. A missing display or failed read gives an empty vector or
 * a default Box instead of an error.
 */
#include "ScreenProbe.h"

#include <sys/wait.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "ProcessSpawn.h"

namespace headset::traytest {
namespace {

// XOpenDisplay(nullptr) connects to the display named by DISPLAY and yields null when that fails,
// which every caller checks before use.
struct Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection() {
        if (display != nullptr) XCloseDisplay(display);
    }
};

// Lists only the direct children of the root; XQueryTree returns 0 on failure, and the list it
// allocates is released with XFree.
std::vector<Window> childrenOfRoot(Display* display) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0 && children != nullptr) {
        windows.assign(children, children + count);
        XFree(children);
    }
    return windows;
}

// JUCE's top-level windows are children of the root (no window manager) or
// of a frame; the pid sits on the client window either way.
long pidOf(Display* display, Window window) {
    // With only_if_exists set, an atom that no client has created comes back as None, so no window
    // can carry it and the answer is -1.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None) return -1;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    // Asks for one 32-bit CARDINAL; Xlib hands format-32 data back as an array of long, hence the
    // cast to long.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data != nullptr) {
        if (items == 1) pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return pid;
}

} // namespace

std::vector<uint32_t> capture(const Box& box) {
    Connection c;
    std::vector<uint32_t> pixels;
    // An empty box returns no pixels without asking the server.
    if (c.display == nullptr || box.empty()) return pixels;
    XImage* image = XGetImage(c.display, DefaultRootWindow(c.display), box.x, box.y, static_cast<unsigned>(box.width),
                              static_cast<unsigned>(box.height), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    pixels.reserve(static_cast<size_t>(box.width * box.height));
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
    return pixels;
}

Box changedPart(const Box& area, const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
    // The bounds start inverted, so the first differing pixel sets all four; right stays -1 when
    // no pixel differs.
    int left = area.width, top = area.height, right = -1, bottom = -1;
    // Inputs whose sizes disagree with each other or with the area give an empty Box rather than
    // reading out of range.
    if (before.size() != after.size() || before.size() != static_cast<size_t>(area.width * area.height)) return {};
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            const size_t i = static_cast<size_t>(y * area.width + x);
            if (before[i] == after[i]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (right < 0) return {};
    // For an area at (10,20) sized 5x4 with differences at (1,2) and (3,2): left 1, right 3, top
    // 2, bottom 2, giving the box (11,22,3,1).
    return {area.x + left, area.y + top, right - left + 1, bottom - top + 1};
}

// Takes the most frequent colour as the background; on a tie max_element keeps the first, and the
// map is ordered by colour value, so the smallest colour wins.
Box unlikeBackground(const Box& area, const std::vector<uint32_t>& pixels) {
    if (pixels.size() != static_cast<size_t>(area.width * area.height) || pixels.empty()) return {};
    std::map<uint32_t, size_t> counts;
    for (uint32_t p : pixels) ++counts[p];
    const uint32_t background =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    // Comparing against an image filled with the background colour bounds everything that differs
    // from it.
    return changedPart(area, std::vector<uint32_t>(pixels.size(), background), pixels);
}

void saveScreenshotIfAsked(const Box& area, const std::string& name) {
    const char* folder = std::getenv("HEADSET_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') return;
    std::filesystem::create_directories(folder);
    const std::string path = std::string(folder) + "/" + name + ".png";
    // A shell pipeline: xwd dumps the whole root window, convert crops it to the area, and +repage
    // drops the crop offset from the saved PNG.
    const std::string script = "xwd -root -silent | convert xwd:- -crop " + std::to_string(area.width) + "x" +
                               std::to_string(area.height) + "+" + std::to_string(area.x) + "+" +
                               std::to_string(area.y) + " +repage '" + path + "'";
    const pid_t pid = testsupport::spawnProcess("/bin/sh", {"-c", script}, -1);
    // Waiting for the shell means the file is written before the call returns.
    if (pid > 0) waitpid(pid, nullptr, 0);
}

// Only viewable direct children of the root whose _NET_WM_PID equals pid are returned, with the
// geometry from XGetWindowAttributes.
std::vector<Box> shownWindowsOf(pid_t pid) {
    Connection c;
    std::vector<Box> boxes;
    if (c.display == nullptr) return boxes;
    for (Window w : childrenOfRoot(c.display)) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(c.display, w, &a) == 0 || a.map_state != IsViewable) continue;
        if (pidOf(c.display, w) == pid) boxes.push_back({a.x, a.y, a.width, a.height});
    }
    return boxes;
}

// Override-redirect windows are those placed without the window manager, such as menus; their ids
// are returned, not their boxes.
std::vector<unsigned long> shownPopups() {
    Connection c;
    std::vector<unsigned long> popups;
    if (c.display == nullptr) return popups;
    for (Window w : childrenOfRoot(c.display)) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(c.display, w, &a) != 0 && a.map_state == IsViewable && a.override_redirect)
            popups.push_back(w);
    }
    return popups;
}

Box boxOf(unsigned long window) {
    Connection c;
    XWindowAttributes a{};
    // x and y from XGetWindowAttributes are relative to the window's parent, so for a window
    // embedded in another they are not screen coordinates.
    if (c.display == nullptr || XGetWindowAttributes(c.display, window, &a) == 0) return {};
    return {a.x, a.y, a.width, a.height};
}

} // namespace headset::traytest
