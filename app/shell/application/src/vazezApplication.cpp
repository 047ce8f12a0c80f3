#include "shell/vazezApplication.h"

#include <cstdio>
#include <mutex>

#include "components/ComponentPlugins.h"
#include "shell/Language.h"
#include "shell/LookSetup.h"

namespace headset::shell {

namespace {

vazezApplication& runningApplication() {
    auto* app = dynamic_cast<vazezApplication*>(juce::JUCEApplication::getInstance());
    jassert(app != nullptr);
    return *app;
}

constexpr const char* kInstanceName = "VELOR";

} // namespace

vazezApplication::vazezApplication() {
    shell::loadLanguageTables();

    // The framework's own check is off (see moreThanOneInstanceAllowed):
    // this is the one that decides.
    const auto folder = platform::SingleInstance::defaultFolder(kInstanceName);
    if (folder.empty()) return;
    instance = std::make_unique<platform::SingleInstance>(folder, kInstanceName);
    const auto claim = instance->claim(getCommandLineParameters().toStdString());
    if (claim != platform::SingleInstance::Claim::first) {
        anotherCopyRuns = true;
        if (claim == platform::SingleInstance::Claim::failed)
            std::fprintf(stderr, "vazez-app: another copy runs but did not answer: %s\n", instance->error().c_str());
        instance.reset();
        return;
    }
    if (!instance->error().empty())
        std::fprintf(stderr, "vazez-app: cannot tell whether another copy runs: %s\n", instance->error().c_str());
    instance->listen([](const std::string& commandLine) {
        const auto text = juce::String::fromUTF8(commandLine.data(), static_cast<int>(commandLine.size()));
        juce::MessageManager::callAsync([text] {
            if (auto* app = dynamic_cast<vazezApplication*>(juce::JUCEApplication::getInstance()))
                app->anotherInstanceStarted(text);
        });
    });
}

vazezApplication::~vazezApplication() = default;

bool vazezApplication::startsHidden(const juce::String& commandLine) { return commandLine.contains("hide"); }

void vazezApplication::initialise(const juce::String& commandLine) {
    if (anotherCopyRuns) {
        // The running copy has the command line; this one shows nothing.
        quit();
        return;
    }

    termination = std::make_unique<platform::TerminationRequest>([] {
        juce::MessageManager::callAsync([] {
            if (auto* app = juce::JUCEApplication::getInstance()) app->systemRequestedQuit();
        });
    });
    shell::applyColourSettings(look);
    shell::installInterfaceTypeface(look);
    settings = std::make_unique<shell::SettingsStore>();
    splash = std::make_unique<shell::MyFlashWindow>();
    // No message is dispatched until start-up ends, so the splash would stay
    // blank while the plug-ins load: map it and paint it now.
    MainWindow::sendPendingWindowRequests();
    if (auto* peer = splash->getPeer()) peer->performAnyPendingRepaintsNow();
    MainWindow::sendPendingWindowRequests();
    components::ComponentPlugins::instance().loadComponentPlugins();
    mainWindow = std::make_unique<MainWindow>();
    mainWindow->setLookAndFeel(&look);
    splash.reset();
    const bool hidden = startsHidden(commandLine);
    if (hidden) mainWindow->hideWindow();
    tray = std::make_unique<tray::MyTray>(mainWindow.get());
    // For scripts and people starting it from a terminal: up, and how.
    const char* trayPlace = "none";
    if (tray->kind() == tray::MyTray::Kind::statusNotifier)
        trayPlace = "status notifier";
    else if (tray->kind() == tray::MyTray::Kind::xembed)
        trayPlace = "xembed";
    std::fprintf(stderr, "vazez-app: started, window %s, tray icon: %s\n", hidden ? "hidden" : "shown", trayPlace);
}

void vazezApplication::shutdown() {
    tray.reset();     // the icon goes before the window
    instance.reset(); // later copies now start as the first
    if (mainWindow != nullptr) mainWindow->setLookAndFeel(nullptr);
    mainWindow.reset();
    settings.reset(); // writes what is pending
    components::ComponentPlugins::instance().shutdown();
    termination.reset();
}

void vazezApplication::anotherInstanceStarted(const juce::String&) {
    if (mainWindow != nullptr) mainWindow->restore();
}

juce::ApplicationCommandManager& appCommandManager() { return runningApplication().commands(); }

bool touchInputPrimary() {
    static std::once_flag decided;
    static bool touch = false;
    std::call_once(decided, [] {
        touch = juce::Desktop::getInstance().getMainMouseSource().isTouch();
    });
    return touch;
}

} // namespace headset::shell
