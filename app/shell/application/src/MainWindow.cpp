/*
 * Builds the main window around a MainComponent. setVisible is the one place where the native
 * window and tooltips are created or released. Hiding, restoring and minimising each end with a
 * server round trip, so the change reaches the display at once. Command messages minimise, hide,
 * or pass a text refresh on to the content.
 */
#include "shell/MainComponent.h"
#include "shell/Language.h"
#include "shell/WindowCommands.h"
#include "shell/vazezApplication.h"

namespace headset::shell {

namespace {
constexpr int kTooltipDelayMs = 200;
}

vazezApplication::MainWindow::MainWindow()
    : juce::DocumentWindow(shell::languageString(shell::TextId::ApplicationTitle),
                           juce::LookAndFeel::getDefaultLookAndFeel().findColour(
                               juce::ResizableWindow::backgroundColourId),
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true) {
    // Height 0 and no native title bar: the content draws the window buttons.
    setTitleBarHeight(0);
    setUsingNativeTitleBar(false);
    setContentOwned(new shell::MainComponent(), true);
    setResizable(false, false);
    // setContentOwned above resized the window to its content, so this centres it at that size.
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
}

vazezApplication::MainWindow::~MainWindow() {
    // The content goes first: its watch thread and audio stop here.
    clearContentComponent();
}

void vazezApplication::MainWindow::createTooltips() {
    tooltips = std::make_unique<juce::TooltipWindow>(nullptr, kTooltipDelayMs);
    tooltips->setColour(juce::TooltipWindow::backgroundColourId, juce::Colour(0xFFFFFFFF));
    tooltips->setColour(juce::TooltipWindow::outlineColourId, juce::Colour(0xFFFFFFFF));
    tooltips->setColour(juce::TooltipWindow::textColourId, juce::Colour(0xFF000000));
}

void vazezApplication::MainWindow::setVisible(bool shouldBeVisible) {
    if (shouldBeVisible) {
        // Hiding removed the native window, so it is added back before showing.
        if (!isOnDesktop()) addToDesktop();
        if (tooltips == nullptr) createTooltips();
        juce::DocumentWindow::setVisible(true);
        return;
    }
    // Hidden first, then the tooltips dropped, then the native window removed.
    juce::DocumentWindow::setVisible(false);
    tooltips.reset();
    if (isOnDesktop()) removeFromDesktop();
}

void vazezApplication::MainWindow::closeButtonPressed() { hideWindow(); }

void vazezApplication::MainWindow::sendPendingWindowRequests() {
    // Asking for the pointer's position is such a round trip.
    [[maybe_unused]] const auto position = juce::Desktop::getMousePosition();
}

void vazezApplication::MainWindow::hideWindow() {
    setVisible(false);
    sendPendingWindowRequests();
}

void vazezApplication::MainWindow::restore() {
    if (isMinimised()) setMinimised(false);
    setVisible(true);
    toFront(true);
    sendPendingWindowRequests();
}

void vazezApplication::MainWindow::handleCommandMessage(int commandId) {
    switch (commandId) {
        case shell::commandMinimise:
            setMinimised(true);
            sendPendingWindowRequests();
            break;
        case shell::commandHide: hideWindow(); break;
        case shell::commandRefreshTexts:
            // The content may already be cleared, as in the destructor, so null is checked.
            if (auto* content = getContentComponent()) content->postCommandMessage(shell::commandRefreshTexts);
            break;
        default: break;
    }
}

} // namespace headset::shell
