#pragma once
// The application's icon in the notification area: a left click brings the
// main window back, a right click opens a menu to show the window or quit.
// The menu opens from a timer 50 ms after the click, not inside it.
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace tray {

class MyTray : public juce::SystemTrayIconComponent, private juce::Timer {
public:
    static constexpr const char* iconFile = "imgs/icon/logo30x30.png";
    static constexpr int iconSize = 30;
    static constexpr int menuDelayMs = 50;
    // Menu item ids.
    static constexpr int itemExit = 2;
    static constexpr int itemShowMainWindow = 3;

    // mainWindow outlives the tray object. quit runs for the menu's exit
    // item; by default the running application's systemRequestedQuit.
    explicit MyTray(juce::DocumentWindow* mainWindow, std::function<void()> quit = {});
    ~MyTray() override;

    void mouseDown(const juce::MouseEvent& e) override;
    // The tray host's resizes come back through JUCE, which then replaces
    // the window's size hints: they and the embedding information are
    // written again each time.
    void resized() override;
    // The same when the host reparents the window (it moves then).
    void moved() override;

    // False when the icon file was missing or unreadable: no icon is shown.
    bool hasIcon() const { return hasIcon_; }

private:
    void timerCallback() override;
    void restoreMainWindow();
    void menuChosen(int result);

    juce::DocumentWindow* mainWindow_;
    std::function<void()> quit_;
    bool hasIcon_ = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MyTray)
};

} // namespace tray
