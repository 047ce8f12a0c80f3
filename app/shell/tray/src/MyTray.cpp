#include "tray/MyTray.h"

#include "platform/IconTheme.h"
#include "platform/StatusNotifierItem.h"
#include "platform/TrayIconWindow.h"
#include "platform/XEmbedTrayWatch.h"
#include "shell/DataFiles.h"
#include "shell/Language.h"

namespace headset::tray {
namespace {

constexpr shell::TextId tooltipText = shell::TextId::ApplicationTitle;
constexpr const char* itemId = "vazez-app";

// The menu's texts are fixed, whatever the interface language.
constexpr const char* showMainWindowText = "Show Main Window";
constexpr const char* exitText = "Exit";

std::vector<uint32_t> argbPixels(const juce::Image& image) {
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(image.getWidth() * image.getHeight()));
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) pixels.push_back(image.getPixelAt(x, y).getARGB());
    return pixels;
}

} // namespace

MyTray::MyTray(juce::DocumentWindow* mainWindow, std::function<void()> quit)
    : mainWindow_(mainWindow), quit_(std::move(quit)) {
    if (!quit_) {
        quit_ = [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance()) app->systemRequestedQuit();
        };
    }
    icon_ = shell::loadDataImage(iconFile);
    hasIcon_ = icon_.isValid();
    if (hasIcon_) {
        startStatusNotifier(icon_);
        // Watching before looking: a tray host that comes up in between is
        // either seen now or announced to the watch.
        watchForXEmbedTray();
        if (kind_ != Kind::statusNotifier && platform::xembedTrayHostPresent()) {
            // Two icons would show should a panel come up later: this one
            // stays in the XEmbed tray.
            stopWatchingForXEmbedTray();
            statusNotifier_.reset();
            startXEmbed(icon_);
        }
    }
    // JUCE's base put an unmapped icon window on the desktop; only the
    // XEmbed icon uses it.
    if (kind_ != Kind::xembed) removeFromDesktop();
    setIconTooltip(shell::languageString(tooltipText));
}

MyTray::~MyTray() {
    stopTimer();
    stopWatchingForXEmbedTray();
    // Joins the item's bus thread: none of its events runs after this.
    statusNotifier_.reset();
}

void MyTray::startStatusNotifier(const juce::Image& icon) {
    platform::StatusNotifierItem::Description description;
    description.id = itemId;
    description.title = shell::languageString(tooltipText).toStdString();
    description.tooltip = description.title;
    description.iconWidth = icon.getWidth();
    description.iconHeight = icon.getHeight();
    description.iconPixels = argbPixels(icon);
    // Only a name the theme has: a host that finds no icon of that name may
    // draw nothing rather than fall back to the pixels.
    if (platform::iconThemeHasIcon(iconThemeName)) description.iconName = iconThemeName;
    description.menu = {{itemShowMainWindow, showMainWindowText}, {itemExit, exitText}};

    // The events arrive on the item's bus thread; what they do happens on
    // the message thread, and only while this object lives.
    const SafePointer<MyTray> self(this);
    platform::StatusNotifierItem::Events events;
    events.activated = [self](int, int) {
        juce::MessageManager::callAsync([self] {
            if (self != nullptr && !modalDialogTakesClick()) self->restoreMainWindow();
        });
    };
    events.contextMenuRequested = [self](int x, int y) {
        juce::MessageManager::callAsync([self, x, y] {
            if (self != nullptr && !modalDialogTakesClick())
                self->showMenu(juce::PopupMenu::Options().withTargetScreenArea({x, y, 1, 1}));
        });
    };
    events.menuEntryChosen = [self](int id) {
        juce::MessageManager::callAsync([self, id] {
            if (self != nullptr && !modalDialogTakesClick()) self->menuChosen(id);
        });
    };
    events.hostPresenceChanged = [self](bool present) {
        juce::MessageManager::callAsync([self, present] {
            // A presence reported before the icon moved to an XEmbed tray
            // no longer counts.
            if (self != nullptr && self->kind_ != Kind::xembed)
                self->kind_ = present ? Kind::statusNotifier : Kind::none;
        });
    };
    statusNotifier_ = std::make_unique<platform::StatusNotifierItem>(std::move(description), std::move(events));
    if (!statusNotifier_->start()) {
        statusNotifier_.reset();
        return;
    }
    if (statusNotifier_->hostPresent()) kind_ = Kind::statusNotifier;
}

void MyTray::startXEmbed(const juce::Image& icon) {
    // The icon window exists at its size, with the size hints and the
    // embedding information a tray host reads, before JUCE asks the host
    // to dock it; created bare, it is 1 x 1 and some hosts keep it that
    // narrow.
    kind_ = Kind::xembed;
    setSize(iconSize, iconSize);
    addToDesktop(0);
    if (auto* peer = getPeer()) {
        platform::prepareTrayIconWindow(reinterpret_cast<unsigned long>(peer->getNativeHandle()), iconSize, iconSize);
    }
    setIconImage(icon, icon);
    // JUCE has shown the window itself meanwhile; a host that hid it
    // while embedding it learns that it is to be shown.
    resized();
}

void MyTray::watchForXEmbedTray() {
#if JUCE_LINUX
    auto watch = std::make_unique<platform::XEmbedTrayWatch>();
    if (!watch->valid()) return;
    xembedWatch_ = std::move(watch);
    juce::LinuxEventLoop::registerFdCallback(xembedWatch_->fd(), [this](int) { xembedTrayEvents(); });
#endif
}

void MyTray::stopWatchingForXEmbedTray() {
#if JUCE_LINUX
    if (xembedWatch_ == nullptr) return;
    juce::LinuxEventLoop::unregisterFdCallback(xembedWatch_->fd());
    xembedWatch_.reset();
#endif
}

void MyTray::xembedTrayEvents() {
    if (xembedWatch_ == nullptr || !xembedWatch_->trayAppeared()) return;
    // A panel showing the status notifier keeps the icon; the watch goes on
    // in case that panel leaves.
    if (kind_ != Kind::none) return;
    stopWatchingForXEmbedTray();
    statusNotifier_.reset();
    startXEmbed(icon_);
}

void MyTray::moved() { resized(); }

void MyTray::resized() {
    if (kind_ != Kind::xembed) return;
    if (auto* peer = getPeer())
        platform::reassertTrayIconWindow(reinterpret_cast<unsigned long>(peer->getNativeHandle()), iconSize, iconSize);
}

void MyTray::mouseDown(const juce::MouseEvent& e) {
    if (e.mods.isRightButtonDown()) startTimer(menuDelayMs);
    if (e.mods.isLeftButtonDown()) restoreMainWindow();
}

bool MyTray::modalDialogTakesClick() {
    if (juce::Component::getCurrentlyModalComponent() == nullptr) return false;
    juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
    return true;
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
    showMenu(juce::PopupMenu::Options());
}

void MyTray::showMenu(juce::PopupMenu::Options options) {
    juce::PopupMenu menu;
    menu.addItem(itemShowMainWindow, showMainWindowText);
    menu.addItem(itemExit, exitText);
    menu.showMenuAsync(options, juce::ModalCallbackFunction::forComponent(
                                    +[](int result, MyTray* self) {
                                        if (self != nullptr) self->menuChosen(result);
                                    },
                                    this));
}

void MyTray::menuChosen(int result) {
    if (result == itemExit)
        quit_();
    else if (result == itemShowMainWindow)
        restoreMainWindow();
}

} // namespace headset::tray
