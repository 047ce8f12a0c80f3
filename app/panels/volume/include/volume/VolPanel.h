#pragma once
// The volume page, shown first. Its monitor switch and its two level sliders
// (channel 3, the headphones; channel 4, the microphone) send CONTROL_SET
// requests to the driver on every change while the device client is open;
// the driver keeps the values, the page keeps nothing. At construction it
// restores the microphone noise reduction ("enc switch", "enc val"), which
// has no control here. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

#include "components/ComponentPlugins.h"
#include "devicemanager/ApplicationAudioMgr.h"
#include "driverlink/MyDevice.h"
#include "protocol/RequestLayouts.h"
#include "toggles/MyToggle.h"

namespace headset::volume {

class VolPanel : public juce::Component, private juce::Slider::Listener, private juce::Button::Listener {
public:
    // Volume channels of the driver's SET_VOLUME request.
    static constexpr int kHeadphoneChannel = 3;
    static constexpr int kMicrophoneChannel = 4;

    // The listener is the right-hand panel's; the page posts nothing to it.
    VolPanel(driverlink::MyDevice& device, devicemanager::SpecialAudioMgr& audio, juce::MessageListener* listener,
             components::ComponentPlugins& components = components::ComponentPlugins::instance());
    ~VolPanel() override;

    void applyLanguage();

    // Asks the driver for its mixer state and shows it without sending
    // anything back: the switch from the monitor word, each slider from its
    // channel's level when that is at most 100. False (nothing changed)
    // when the device is closed or the request failed.
    bool refreshFromDevice();
    // The same from a mixer-state reply already read.
    void showMixerState(const protocol::MixerState& state);

    juce::Slider& sliderFor(int channel) { return channel == kHeadphoneChannel ? headphoneSlider : microphoneSlider; }
    juce::Button& monitorSwitch() { return monitorToggle; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void sliderValueChanged(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;
    void restoreNoiseReduction(devicemanager::SpecialAudioMgr& audio, components::ComponentPlugins& components);
    void setUpSlider(juce::Slider& slider);
    void send(uint32_t command, uint32_t arg2, uint32_t arg3);

    driverlink::MyDevice& device;
    juce::Label title;
    toggles::MyToggle monitorToggle;
    juce::Slider microphoneSlider;
    juce::Label microphoneCaption;
    juce::Slider headphoneSlider;
    juce::Label headphoneCaption;
};

} // namespace headset::volume
