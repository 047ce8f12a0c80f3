#pragma once
// What the test's X server shows, read with Xlib: pixels of an area, the
// part of an area that changed between two looks, the top-level windows a
// program shows, and the pop-up windows (menus, tooltips) that are mapped.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace headset::traytest {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

// The screen's pixels in box, 0xRRGGBB row by row.
std::vector<uint32_t> capture(const Box& box);
// The smallest box (in screen coordinates) holding every pixel of area that
// differs between two captures of it; empty when none does.
Box changedPart(const Box& area, const std::vector<uint32_t>& before, const std::vector<uint32_t>& after);
// The smallest box holding every pixel of area that differs from the
// area's most common colour (a plain panel's background); empty when none does.
Box unlikeBackground(const Box& area, const std::vector<uint32_t>& pixels);
// Saves area of the screen as a PNG in $HEADSET_SCREENSHOT_DIR, if set.
void saveScreenshotIfAsked(const Box& area, const std::string& name);

// Mapped top-level windows of the process (by _NET_WM_PID), with their boxes.
std::vector<Box> shownWindowsOf(pid_t pid);
// Mapped override-redirect children of the root: menus and tooltips.
std::vector<unsigned long> shownPopups();
Box boxOf(unsigned long window);

} // namespace headset::traytest
