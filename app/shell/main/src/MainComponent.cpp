#include "shell/MainComponent.h"

#include <array>
#include <cstdio>

#include "eq/EqPresetFile.h"
#include "messages/MyMessage.h"
#include "protocol/RequestLayouts.h"
#include "shell/DataFiles.h"
#include "shell/WindowCommands.h"

namespace headset::shell {
namespace {

const juce::Colour kBackgroundColour(0xFF26282B);
using Reply = std::array<uint8_t, protocol::kApplicationRequestBytes>;

int request(driverlink::MyDevice& device, const protocol::RequestBytes& rq, Reply& reply) {
    return device.controlRequest(rq.data(), static_cast<uint32_t>(rq.size()), reply.data(),
                                 static_cast<uint32_t>(reply.size()));
}

} // namespace

MainComponent::MainComponent(components::ComponentPlugins& components, TopPanel::Actions topBarActions)
    : juce::Thread("device-watch"), left(*this), right(device, components), top(std::move(topBarActions)) {
    addAndMakeVisible(left);
    addAndMakeVisible(right);
    addAndMakeVisible(top);
    left.setVisible(false);
    right.setVisible(false);
    setSize(width, height);
    if (device.isOpen())
        startThread();
    else
        startTimer(arrivalIntervalMs);
    background = loadDataImage("imgs/bk/win-bk.png");
}

MainComponent::~MainComponent() {
    stopTimer();
    // The watch thread wakes at once and ends after at most the request in
    // flight; no message is posted then.
    stopThread(-1);
}

void MainComponent::paint(juce::Graphics& g) {
    g.fillAll(kBackgroundColour);
    if (background.isValid()) g.drawImageAt(background, 0, 0);
}

void MainComponent::resized() {
    const int w = getWidth(), h = getHeight();
    top.setBounds(0, 0, w, topBarHeight);
    left.setBounds(0, topBarHeight, leftPanelWidth, h - topBarHeight);
    right.setBounds(leftPanelWidth, topBarHeight, w - leftPanelWidth, h - topBarHeight);
}

void MainComponent::timerCallback() {
    if (device.isOpen()) {
        stopTimer();
        return;
    }
    ++attempts;
    device.open();
    if (!device.isOpen()) return; // no headset yet: try again next tick
    arrive();
}

juce::String MainComponent::loadPresetsForIdentity() {
    Reply reply{};
    if (request(device, protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE), reply) <= 0) return "unknown";
    protocol::DeviceState state;
    if (!state.decode(protocol::WireReader(reply.data(), reply.size()))) return "unknown";
    right.equaliserPage().loadPresetFile(eq::presetFileFor(state.vendorId, state.productId));
    return juce::String::toHexString(static_cast<int>(state.vendorId)).paddedLeft('0', 4) + ":" +
           juce::String::toHexString(static_cast<int>(state.productId)).paddedLeft('0', 4);
}

// The headset has just been opened: identity, routing, audio, the driver's
// values into the pages, then the watch.
void MainComponent::arrive() {
    const auto identity = loadPresetsForIdentity();

    if (device.isOpen()) {
        // System playback through the application from now on; the reply
        // carries nothing.
        Reply reply{};
        request(device, protocol::makeSet(protocol::SetCommand::SET_PROCESS_MUSIC, 1), reply);
    }

    auto& audio = right.audioManager();
    audio.playbackStageEnabled = true;
    audio.surroundMode = devicemanager::SurroundMode::PlainPlaybackStage;
    // An error is only returned: the pages still show, and the next arrival
    // tries again.
    if (device.isOpen() && audio.getCurrentAudioDevice() == nullptr) audio.initialiseWithDefaultDevices(4, 4);
    // The plain stage above must not silence a surround the 7.1 page shows on.
    right.surroundPage().reapplySwitch();
    // The driver's own playback-stage switch, when it can be read, replaces
    // the one set above.
    right.effectsPage().refreshFromDevice();

    right.volumePage().refreshFromDevice();

    left.setVisible(true);
    right.setVisible(true);
    ++arrivals;
    // For the terminal and for scripts that wait for the pages.
    std::fprintf(stderr, "vazez-app: headset %s connected\n", identity.toRawUTF8());

    stopTimer();
    // A watch that reported a removal may still be on its way out.
    waitForThreadToExit(-1);
    startThread();
}

bool MainComponent::headsetStillThere() {
    Reply reply{};
    if (request(device, protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE), reply) <= 0) return false;
    protocol::DeviceState state;
    if (!state.decode(protocol::WireReader(reply.data(), reply.size()))) return false;
    return static_cast<int32_t>(state.stopped) <= 0;
}

void MainComponent::run() {
    while (!threadShouldExit()) {
        wait(watchIntervalMs); // stopThread wakes it at once
        if (threadShouldExit()) return;
        // Closed by someone else: nothing to watch, and nothing to report.
        if (!device.isOpen()) continue;
        if (headsetStillThere()) continue;
        device.close();
        MyMessage::post(this, MyMessage::Code::DeviceGone);
        return;
    }
}

void MainComponent::handleMessage(const juce::Message& message) {
    const auto* m = dynamic_cast<const MyMessage*>(&message);
    if (m == nullptr) return;
    if (m->code == MyMessage::Code::DeviceGone) {
        right.audioManager().closeAudioDevice();
        left.setVisible(false);
        right.setVisible(false);
        std::fprintf(stderr, "vazez-app: headset removed\n");
        startTimer(arrivalIntervalMs);
        return;
    }
    for (const MyMessage::Code page : LeftPanel::pageMessages)
        if (m->code == page) MyMessage::post(&right, m->code);
}

void MainComponent::handleCommandMessage(int commandId) {
    if (commandId != commandRefreshTexts) return;
    top.applyLanguage();
    right.volumePage().applyLanguage();
    right.equaliserPage().applyLanguage();
    right.surroundPage().applyLanguage();
    right.microphonePage().applyLanguage();
    repaint();
}

} // namespace headset::shell
