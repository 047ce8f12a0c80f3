#pragma once
// The application's icon in the notification area: a left click brings the
// main window back, a right click opens a menu to show the window or quit.
//
// Where the icon lives depends on the desktop:
// - a StatusNotifierItem on the session bus, where a panel shows those (KDE
//   Plasma, Xfce, LXQt, GNOME with its tray extension): the panel draws the
//   icon, the tooltip and the menu, and reports the clicks;
// - otherwise JUCE's XEmbed icon window, where an XEmbed tray host runs
//   (trayer, old panels); the menu opens from a timer 50 ms after the right
//   click, not inside it;
// - otherwise nowhere, and no window shows: a second start of the program
//   brings the main window back. Should a panel's watcher come up later, the
//   item registers with it and the icon appears then; should an XEmbed tray
//   host come up first, the icon docks there.
//
// The status notifier names the icon "vazez-app" where the desktop's icon
// theme has it (an installed package puts it there), besides sending its
// pixels.
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace headset::platform {
class StatusNotifierItem;
class XEmbedTrayWatch;
} // namespace headset::platform

namespace headset::tray {

class MyTray : public juce::SystemTrayIconComponent, private juce::Timer {
public:
    static constexpr const char* iconFile = "imgs/icon/logo30x30.png";
    // The icon's name in the icon theme (the desktop entry's icon).
    static constexpr const char* iconThemeName = "vazez-app";
    static constexpr int iconSize = 30;
    static constexpr int menuDelayMs = 50;
    // Menu item ids.
    static constexpr int itemExit = 2;
    static constexpr int itemShowMainWindow = 3;

    enum class Kind {
        none,           // no host: no icon, no window
        statusNotifier, // shown by a panel through the session bus
        xembed,         // JUCE's icon window docked in an XEmbed tray
    };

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
    // Where the icon is. A status notifier turns to none while no panel
    // shows it, and none to a status notifier when a panel comes up later.
    Kind kind() const { return kind_; }

private:
    void startStatusNotifier(const juce::Image& icon);
    void startXEmbed(const juce::Image& icon);
    // While the icon shows nowhere, an XEmbed tray host that comes up gets
    // it. Watched from the message loop, woken only by the X server.
    void watchForXEmbedTray();
    void stopWatchingForXEmbedTray();
    void xembedTrayEvents();
    void timerCallback() override;
    void showMenu(juce::PopupMenu::Options options);
    void restoreMainWindow();
    void menuChosen(int result);
    // A click from the panel while a dialog of the application is modal
    // goes to the dialog, as JUCE does with clicks on its own windows.
    static bool modalDialogTakesClick();

    juce::DocumentWindow* mainWindow_;
    std::function<void()> quit_;
    bool hasIcon_ = false;
    Kind kind_ = Kind::none;
    std::unique_ptr<platform::StatusNotifierItem> statusNotifier_;
    juce::Image icon_;
    std::unique_ptr<platform::XEmbedTrayWatch> xembedWatch_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MyTray)
};

} // namespace headset::tray
