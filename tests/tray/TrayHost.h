#pragma once
// A tray host from Debian running on the test's X server, and what the X
// server says about an icon window it docked.
#include <sys/types.h>

#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace headset::traytest {

class TrayHost {
public:
    // program and its arguments; the host runs until destruction.
    TrayHost(std::string program, std::vector<std::string> args);
    ~TrayHost();

    // Waits until the host owns the screen's system tray selection.
    bool waitUntilReady();

    const std::string& log() const { return logPath_; }

private:
    pid_t pid_ = -1;
    std::string logPath_;
};

struct DockedWindow {
    bool embedded = false; // its parent is no longer the root window
    bool viewable = false; // mapped, and so are its ancestors
    juce::Rectangle<int> screenBounds;
};

DockedWindow describeWindow(unsigned long window);

} // namespace headset::traytest
