#pragma once
// The application object: start-up (looks, settings store, splash, component
// plug-ins, main window), the window commands, one running copy per user,
// and shutdown in the reverse order. Message thread.
//
// One copy per user: the object claims the user's instance socket when it is
// constructed. A later copy hands its command line over and ends at the
// start of initialise, before any window; the running copy then shows its
// window again, whatever that command line said.
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/SingleInstance.h"
#include "platform/TerminationRequest.h"
#include "shell/MainLook.h"
#include "shell/MyFlashWindow.h"
#include "shell/SettingsStore.h"
#include "tray/MyTray.h"

namespace headset::shell {

class vazezApplication : public juce::JUCEApplication {
public:
    class MainWindow;

    vazezApplication();
    ~vazezApplication() override;

    const juce::String getApplicationName() override { return "VELOR"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    // One copy per user is kept by the instance socket below. The framework's
    // own mechanism is off: on Linux it takes a lock file shared by every
    // user of the machine (/var/tmp/juceAppLock_VELOR), so one user's copy
    // would silently stop every other user's, and it never tells the
    // running copy that another one started.
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override { quit(); }
    void suspended() override {}
    void resumed() override {}
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    // "hide" anywhere in the command line, exactly in these letters.
    static bool startsHidden(const juce::String& commandLine);

    juce::ApplicationCommandManager& commands() { return commandManager; }
    MainWindow* mainWindowIfAny() { return mainWindow.get(); }

private:
    shell::MainLook look;
    juce::ApplicationCommandManager commandManager;
    std::unique_ptr<shell::SettingsStore> settings;
    std::unique_ptr<MainWindow> mainWindow;
    // Created last at start-up, deleted first at shutdown.
    std::unique_ptr<tray::MyTray> tray;
    std::unique_ptr<shell::MyFlashWindow> splash;
    std::unique_ptr<platform::SingleInstance> instance;
    // Log-off or shutdown: quit as the tray's exit does, settings written.
    std::unique_ptr<platform::TerminationRequest> termination;
    bool anotherCopyRuns = false;
};

// The main window: no title bar (the top bar draws the window buttons), not
// resizable, the main component as its content, tooltips shown after 200 ms.
// Its close request (Alt+F4 or the desktop's close) hides it: the program
// keeps running in the tray.
class vazezApplication::MainWindow : public juce::DocumentWindow {
public:
    MainWindow();
    ~MainWindow() override;

    void closeButtonPressed() override;
    void handleCommandMessage(int commandId) override;
    // Hidden, the window gives back its native window and its tooltips:
    // the framework keeps a repaint clock at the display's refresh rate for
    // every window on the desktop, shown or not, and the tooltips look at
    // the mouse eight times a second. Shown again, both come back.
    void setVisible(bool shouldBeVisible) override;

    void hideWindow();
    // Un-minimised, shown and in front.
    void restore();
    // JUCE leaves a window's map or unmap request in the X library's output
    // buffer until its event loop next talks to the server, which for an
    // idle window can be long after; a round trip sends it now.
    static void sendPendingWindowRequests();

private:
    void createTooltips();

    std::unique_ptr<juce::TooltipWindow> tooltips;
};

// The running application's command manager (the plug-in workbench's).
juce::ApplicationCommandManager& appCommandManager();
// Whether the main mouse input is a touch screen; decided once per run.
bool touchInputPrimary();

} // namespace headset::shell
