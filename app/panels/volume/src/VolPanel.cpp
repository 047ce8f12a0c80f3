/*
 * Builds the volume page and forwards each user change straight to the driver. A slider move sends
 * SET_VOLUME with its channel and whole-number level. A monitor click sends SET_MONITOR with 1 or
 * 0. Either is sent only while the device client is open. Reading goes the other way:
 * refreshFromDevice reads the mixer state, and showMixerState sets the controls silently, so
 * showing a value never sends one. The constructor also applies the stored microphone noise
 * reduction to the manager and the component plug-ins.
 */
#include "volume/VolPanel.h"

#include "driverlink/MixerStateReader.h"
#include "shell/AppSettings.h"
#include "shell/Language.h"
#include "shell/SettingsKeys.h"

namespace headset::volume {
namespace {

const juce::Colour kGrey(0xFF808080);
const juce::Colour kBlue(0xFF0066FF);

// Levels are percentages; the slider moves in steps of 2.
constexpr double kLevelStep = 2.0;
constexpr double kFullLevel = 100.0;
constexpr uint32_t kHighestShownLevel = 100;

// The driver's reply may carry levels up to its own maximum (150); the
// sliders show only what they can represent and leave the rest alone.
void showLevel(juce::Slider& slider, uint32_t level) {
    // For example, a reply of 120 leaves the slider where it was, and 64 shows 64.
    if (level <= kHighestShownLevel) slider.setValue(static_cast<double>(level), juce::dontSendNotification);
}

} // namespace

VolPanel::VolPanel(driverlink::MyDevice& deviceClient, devicemanager::SpecialAudioMgr& audio,
                   juce::MessageListener*, components::ComponentPlugins& components)
    : device(deviceClient) {
    title.setFont(juce::Font(30.0f));
    addAndMakeVisible(title);
    monitorToggle.addListener(this);
    addAndMakeVisible(monitorToggle);
    for (auto* caption : {&microphoneCaption, &headphoneCaption}) {
        caption->setJustificationType(juce::Justification::centred);
        addAndMakeVisible(*caption);
    }
    setUpSlider(microphoneSlider);
    setUpSlider(headphoneSlider);
    applyLanguage();

    restoreNoiseReduction(audio, components);
}

VolPanel::~VolPanel() {
    monitorToggle.removeListener(this);
    microphoneSlider.removeListener(this);
    headphoneSlider.removeListener(this);
}

void VolPanel::setUpSlider(juce::Slider& slider) {
    slider.setSliderStyle(juce::Slider::LinearVertical);
    slider.setRange(0.0, kFullLevel, kLevelStep);
    // Starting at full level with no notification means construction sends no SET_VOLUME.
    slider.setValue(kFullLevel, juce::dontSendNotification);
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 30, 20);
    slider.setColour(juce::Slider::backgroundColourId, kGrey);
    slider.setColour(juce::Slider::thumbColourId, kBlue);
    slider.setColour(juce::Slider::trackColourId, kBlue);
    slider.addListener(this);
    addAndMakeVisible(slider);
}

// "enc switch": on when stored as 1 or never stored; the microphone page
// stores an empty value when the user switched it off. "enc val": an absent
// key means full strength, 0..100 that amount, anything else no change.
void VolPanel::restoreNoiseReduction(devicemanager::SpecialAudioMgr& audio, components::ComponentPlugins& components) {
    // Full strength is set first, so a stored amount that matches neither branch below, such as
    // 150 or -5, still leaves full strength.
    components.setMicDenoiseAmount(kFullLevel);
    const int enabled = shell::readInt(shell::keys::encSwitch);
    // Only -1 and 1 enable it; 0, 2 or any other value disables it.
    audio.micDenoiseEnabled = (enabled == -1 || enabled == 1);
    const int amount = shell::readInt(shell::keys::encAmount);
    if (amount == -1)
        components.setMicDenoiseAmount(kFullLevel);
    else if (amount >= 0 && amount <= 100)
        components.setMicDenoiseAmount(amount);
}

void VolPanel::applyLanguage() {
    title.setText(shell::languageString(shell::TextId::VolumeTitle), juce::dontSendNotification);
    monitorToggle.setButtonText(shell::languageString(shell::TextId::MicrophoneMonitor));
    microphoneCaption.setText(shell::languageString(shell::TextId::MicrophoneLevelCaption), juce::dontSendNotification);
    headphoneCaption.setText(shell::languageString(shell::TextId::HeadphoneLevelCaption), juce::dontSendNotification);
}

bool VolPanel::refreshFromDevice() {
    const auto state = driverlink::readMixerState(device);
    // An empty result covers both a closed client and a failed request; the controls keep what
    // they showed.
    if (!state) return false;
    showMixerState(*state);
    return true;
}

void VolPanel::showMixerState(const protocol::MixerState& state) {
    // Any nonzero monitor word counts as on.
    monitorToggle.setToggleState(state[protocol::MixerState::SwitchMonitor] != 0, juce::dontSendNotification);
    showLevel(headphoneSlider, state[protocol::MixerState::PlayMainVol]);
    showLevel(microphoneSlider, state[protocol::MixerState::RecMainVol]);
}

void VolPanel::send(uint32_t command, uint32_t arg2, uint32_t arg3) {
    // A closed client drops the change; the control keeps its new value, so the page can show
    // something the driver never got until the next refresh.
    if (!device.isOpen()) return;
    const auto request = protocol::makeControlRequest(protocol::ControlFamily::CONTROL_SET, command, arg2, arg3);
    // The reply goes into a buffer the size of a request and is not looked at afterwards.
    std::array<uint8_t, protocol::kApplicationRequestBytes> reply{};
    device.controlRequest(request.data(), static_cast<uint32_t>(request.size()), reply.data(),
                          static_cast<uint32_t>(reply.size()));
}

void VolPanel::sliderValueChanged(juce::Slider* slider) {
    // Any slider other than the headphone one is taken as the microphone slider, so the channel is
    // always 3 or 4.
    const uint32_t channel = slider == &headphoneSlider ? kHeadphoneChannel : kMicrophoneChannel;
    // The value is a multiple of 2 within 0..100, so the cast is exact; for example, 64.0 becomes
    // 64.
    send(static_cast<uint32_t>(protocol::SetCommand::SET_VOLUME), channel, static_cast<uint32_t>(slider->getValue()));
}

void VolPanel::buttonClicked(juce::Button* button) {
    if (button != &monitorToggle) return;
    // Sends 1 for on and 0 for off; the third argument is always 0.
    send(static_cast<uint32_t>(protocol::SetCommand::SET_MONITOR), monitorToggle.getToggleState() ? 1u : 0u, 0);
}

void VolPanel::paint(juce::Graphics& g) { g.fillAll(kGrey.withAlpha(0.1f)); }

void VolPanel::resized() {
    title.setBounds(30, 20, 200, 30);
    monitorToggle.setBounds(34, 60, toggles::MyToggle::kDrawnWidth, 26);
    // Each caption is centred over its slider: slider x 60..90 and caption x 35..115 share the
    // centre 75, and likewise 255 for the headphones.
    microphoneSlider.setBounds(60, 160, 30, 340);
    microphoneCaption.setBounds(35, 130, 80, 20);
    headphoneSlider.setBounds(240, 160, 30, 340);
    headphoneCaption.setBounds(215, 130, 80, 20);
}

} // namespace headset::volume
