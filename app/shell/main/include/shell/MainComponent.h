#pragma once
// The content of the main window, 900 x 620: the top bar across the top, the
// page buttons on the left and the pages on the right, over the window's
// background picture. It owns the device client and watches the headset:
//
//   waiting    only the background (and the top bar) shows; a timer on the
//              message thread tries to open the device once a second;
//   connected  the device opened: the model's equaliser presets are loaded,
//              the driver's mixer state is read into the volume page, the
//              audio device is opened and the side areas show; a watch
//              thread asks the driver every 50 ms whether the headset is
//              still there and posts message 66 when it is not, after which
//              the audio device is closed, the side areas hide and the
//              timer waits again.
//
// The page shown survives a removal: the areas are only hidden.
#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

#include "components/ComponentPlugins.h"
#include "driverlink/XmosDevice.h"
#include "shell/LeftPanel.h"
#include "shell/RightPanel.h"
#include "shell/TopPanel.h"

namespace headset::shell {

class MainComponent : public juce::Component,
                      public juce::MessageListener,
                      private juce::Thread,
                      private juce::Timer {
public:
    static constexpr int width = 900;
    static constexpr int height = 620;
    static constexpr int topBarHeight = 80;
    static constexpr int leftPanelWidth = 130;
    static constexpr int arrivalIntervalMs = 1000;
    // The removal watch asks the driver this often. The driver has no
    // request that completes at removal outside the ASIO link, so this is a
    // poll; 200 ms keeps an idle application from waking the system more
    // than five times a second for it, and hides the pages well within a
    // person's notice after an unplug.
    static constexpr int watchIntervalMs = 200;

    explicit MainComponent(components::ComponentPlugins& components = components::ComponentPlugins::instance(),
                           TopPanel::Actions topBarActions = TopPanel::defaultActions());
    ~MainComponent() override;

    LeftPanel& leftPanel() { return left; }
    RightPanel& rightPanel() { return right; }
    TopPanel& topPanel() { return top; }
    driverlink::XmosDevice& deviceClient() { return device; }
    // Connected: the side areas show and the watch thread runs.
    bool isConnected() const { return left.isVisible(); }
    // How many arrivals completed (each one shows the side areas).
    int arrivalCount() const { return arrivals; }
    // How many times the arrival timer tried to open the device.
    int openAttempts() const { return attempts; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void handleMessage(const juce::Message& message) override;
    void handleCommandMessage(int commandId) override;

private:
    void timerCallback() override;
    void run() override;

    void arrive();
    // The model's presets; "vvvv:pppp" of the identity, or "unknown".
    juce::String loadPresetsForIdentity();
    bool headsetStillThere();

    juce::Image background;
    driverlink::XmosDevice device;
    LeftPanel left;
    RightPanel right;
    TopPanel top;
    int arrivals = 0;
    int attempts = 0;
};

} // namespace headset::shell
