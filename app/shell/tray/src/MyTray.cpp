#include "tray/MyTray.h"

#include "platform/TrayIconWindow.h"
#include "shell/DataFiles.h"
#include "shell/Language.h"

namespace tray {
namespace {
constexpr int tooltipText = 52;
}

MyTray::MyTray(juce::DocumentWindow* mainWindow, std::function<void()> quit)
    : mainWindow_(mainWindow), quit_(std::move(quit)) {
    if (!quit_) {
        quit_ = [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance()) app->systemRequestedQuit();
        };
    }
    const juce::Image icon = shell::loadDataImage(iconFile);
    if (icon.isValid()) {
        // The icon window exists at its size, with the size hints and the
        // embedding information a tray host reads, before JUCE asks the host
        // to dock it; created bare, it is 1 x 1 and some hosts keep it that
        // narrow.
        setSize(iconSize, iconSize);
        addToDesktop(0);
        if (auto* peer = getPeer()) {
            platform::prepareTrayIconWindow(reinterpret_cast<unsigned long>(peer->getNativeHandle()), iconSize,
                                            iconSize);
        }
        setIconImage(icon, icon);
        hasIcon_ = true;
        // JUCE has shown the window itself meanwhile; a host that hid it
        // while embedding it learns that it is to be shown.
        resized();
    }
    setIconTooltip(shell::languageString(tooltipText));
}

MyTray::~MyTray() { stopTimer(); }

void MyTray::moved() { resized(); }

void MyTray::resized() {
    if (!hasIcon_) return;
    if (auto* peer = getPeer())
        platform::reassertTrayIconWindow(reinterpret_cast<unsigned long>(peer->getNativeHandle()), iconSize, iconSize);
}

void MyTray::mouseDown(const juce::MouseEvent& e) {
    if (e.mods.isRightButtonDown()) startTimer(menuDelayMs);
    if (e.mods.isLeftButtonDown()) restoreMainWindow();
}

void MyTray::restoreMainWindow() {
    if (mainWindow_ == nullptr) return;
    if (mainWindow_->getPeer() != nullptr && mainWindow_->isMinimised()) mainWindow_->setMinimised(false);
    if (!mainWindow_->isVisible()) mainWindow_->setVisible(true);
    // JUCE leaves the map request in the X library's buffer until it next
    // talks to the server; asking for the pointer's position sends it now.
    [[maybe_unused]] const auto position = juce::Desktop::getMousePosition();
}

void MyTray::timerCallback() {
    stopTimer();
    juce::PopupMenu menu;
    menu.addItem(itemShowMainWindow, "Show Main Window");
    menu.addItem(itemExit, "Exit");
    menu.showMenuAsync(juce::PopupMenu::Options(),
                       juce::ModalCallbackFunction::forComponent(
                           +[](int result, MyTray* self) {
                               if (self != nullptr) self->menuChosen(result);
                           },
                           this));
}

void MyTray::menuChosen(int result) {
    if (result == itemExit) quit_();
    else if (result == itemShowMainWindow) restoreMainWindow();
}

} // namespace tray
