/*
 * Builds the effects page: read-only driver controls, two level bars, the effect list and the
 * workbench, with the page as both one's message target. Mixer state read from the driver sets the
 * manager's playbackStageEnabled and fills the disabled controls. A chosen effect arrives as a
 * message, is shown on the label and is posted on to the workbench. A timer samples the manager's
 * level meters while the page shows, and releases them when it does not.
 */
#include "vst/VstPanel.h"

#include "driverlink/MixerStateReader.h"
#include "messages/MyMessage.h"
#include "platform/DataFolder.h"
#include "shell/AppSettings.h"
#include "shell/AutoScaleSetting.h"

namespace headset::vst {
namespace {

const juce::Colour kGrey(0xFF808080);

// The label literals hold non-ASCII text, so they are converted from UTF-8 instead of being passed
// as plain char pointers.
juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

constexpr const char* kNoEffectYet = "当前音效:[默认]";
constexpr const char* kEffectPrefix = "当前效果:";
constexpr const char* kStartEffect = "default";

} // namespace

workbench::WorkbenchSetup VstPanel::applicationSetup() {
    workbench::WorkbenchSetup setup;
    const auto folders = platform::DataFolder::application();
    // The platform folder paths are converted from UTF-8 the same way.
    setup.applicationFolder = juce::File(juce::String::fromUTF8(folders.installed().c_str()));
    setup.userFolder = juce::File(juce::String::fromUTF8(folders.perUser().c_str()));
    setup.key = graph::GraphFileKey::forApplication(setup.applicationFolder);
    setup.settings = &shell::userSettings();
    // Decides per plug-in, from its format name and its file or identifier, whether its window is
    // scaled.
    setup.scalePluginWindow = [](const juce::PluginDescription& d) {
        return shell::pluginWindowIsScaled(d.pluginFormatName, d.fileOrIdentifier);
    };
    return setup;
}

VstPanel::VstPanel(driverlink::MyDevice& deviceClient, devicemanager::SpecialAudioMgr& audioManager,
                   workbench::WorkbenchSetup setup)
    : device(deviceClient), audio(audioManager) {
    currentEffect.setText(utf8(kNoEffectYet), juce::dontSendNotification);
    addAndMakeVisible(currentEffect);
    for (auto& toggle : driverSwitches) {
        // Disabled: these controls only show the driver's state and have no listener, so they
        // never send anything back.
        toggle.setEnabled(false);
        addAndMakeVisible(toggle);
    }
    driverSwitches[0].setButtonText("monitor");
    driverSwitches[1].setButtonText("dodge");
    for (auto& slider : driverLevels) {
        slider.setSliderStyle(juce::Slider::LinearBar);
        // The range reaches 150, so unlike the volume page these show levels above 100.
        slider.setRange(0.0, 150.0, 1.0);
        slider.setEnabled(false);
        addAndMakeVisible(slider);
    }
    for (auto& bar : levelBars) addAndMakeVisible(bar);

    // setup.effectFolder() is read here, before setup is moved into the workbench two lines below;
    // reversing the order would read a moved-from setup.
    effects = std::make_unique<panels::effect_list>(this, setup.effectFolder());
    addAndMakeVisible(*effects);
    workbenchComponent = std::make_unique<workbench::MainHostWindow>(audio, this, std::move(setup));
    addAndMakeVisible(*workbenchComponent);

    // On a closed device this returns false, which is ignored, and the controls keep their initial
    // values.
    refreshFromDevice();
    startTimer(kLevelIntervalMs);
    // The graph starts from the default effect, before any restored choice
    // reaches it through the relay.
    MyMessage::post(workbenchComponent.get(), MyMessage::Code::EffectChosen, kStartEffect);
}

VstPanel::~VstPanel() {
    // Stopped first so that no level callback runs while members are being destroyed.
    stopTimer();
    // The workbench's player leaves the manager before the graph goes.
    workbenchComponent.reset();
    effects.reset();
}

bool VstPanel::refreshFromDevice() {
    const auto state = driverlink::readMixerState(device);
    if (!state) return false;
    // For example, a word of 0 gives false, and any nonzero word gives true.
    audio.playbackStageEnabled = (*state)[protocol::MixerState::SwitchProcessMusic] != 0;
    showMixerState(*state);
    return true;
}

void VstPanel::showMixerState(const protocol::MixerState& state) {
    driverSwitches[0].setToggleState(state[protocol::MixerState::SwitchMonitor] != 0, juce::dontSendNotification);
    driverSwitches[1].setToggleState(state[protocol::MixerState::SwitchDodge] != 0, juce::dontSendNotification);
    // The five level words from Play12Vol onward fill the sliders in order; the slider range caps
    // any value above 150.
    for (size_t i = 0; i < driverLevels.size(); ++i)
        driverLevels[i].setValue(static_cast<double>(state.words[protocol::MixerState::Play12Vol + i]),
                                 juce::dontSendNotification);
}

void VstPanel::handleMessage(const juce::Message& message) {
    // Messages of any other type are ignored.
    const auto* m = dynamic_cast<const MyMessage*>(&message);
    if (m == nullptr) return;
    if (m->code == MyMessage::Code::EffectChosen) {
        // The label shows the prefix and the name; the workbench gets the bare name.
        currentEffect.setText(utf8(kEffectPrefix) + m->text, juce::dontSendNotification);
        MyMessage::post(workbenchComponent.get(), MyMessage::Code::EffectChosen, m->text);
    } else if (m->code == MyMessage::Code::EffectShown) {
        // EffectShown text is shown as it arrives, with no prefix.
        currentEffect.setText(m->text, juce::dontSendNotification);
    }
}

void VstPanel::timerCallback() {
    if (!isShowing()) {
        // Dropping both pointers releases the meters, so the manager stops measuring; they are
        // fetched again on the first tick while the page shows.
        inputMeter = nullptr;
        outputMeter = nullptr;
        // The interval is changed only when it differs, because startTimer restarts the countdown.
        if (getTimerInterval() != kHiddenIntervalMs) startTimer(kHiddenIntervalMs);
        return;
    }
    if (getTimerInterval() != kLevelIntervalMs) startTimer(kLevelIntervalMs);
    if (inputMeter == nullptr) inputMeter = audio.getInputLevelGetter();
    if (outputMeter == nullptr) outputMeter = audio.getOutputLevelGetter();
    // The level is clamped to 0..1 by LevelBar::setLevel.
    levelBars[0].setLevel(inputMeter->getCurrentLevel());
    levelBars[1].setLevel(outputMeter->getCurrentLevel());
}

void VstPanel::paint(juce::Graphics& g) { g.fillAll(kGrey.withAlpha(0.1f)); }

void VstPanel::resized() {
    currentEffect.setBounds(10, 10, 380, 24);
    driverSwitches[0].setBounds(400, 10, 90, 24);
    driverSwitches[1].setBounds(490, 10, 90, 24);
    // The level sliders are 70 wide at a 76-pixel pitch: x 10, 86, 162, 238, 314.
    for (size_t i = 0; i < driverLevels.size(); ++i)
        driverLevels[i].setBounds(10 + 76 * static_cast<int>(i), 40, 70, 16);
    levelBars[0].setBounds(400, 40, 160, 6);
    levelBars[1].setBounds(400, 50, 160, 6);
    // Below the 80-pixel header, the effect list takes the left 200 pixels and the workbench takes
    // the rest.
    effects->setBounds(0, 80, 200, getHeight() - 80);
    workbenchComponent->setBounds(200, 80, getWidth() - 200, getHeight() - 80);
}

} // namespace headset::vst
