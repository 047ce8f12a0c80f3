#pragma once
// The virtual 7.1 page. The switch puts the surround processor into the
// headphone path (the manager's surroundMode: Surround on, Off off); the three size
// buttons set the processor's output gain to 1, 2 or 3. Both choices are
// stored ("v71 switch", "v71 type") and restored at construction. Message
// thread only; the audio thread reads surroundMode and the gain from the
// next block.
#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

#include "devicemanager/ApplicationAudioMgr.h"
#include "toggles/MyToggle.h"

namespace headset::v71 {

class V71Panel : public juce::Component, private juce::Button::Listener {
public:
    enum SurroundType { small = 1,
                        medium = 2,
                        big = 3 };

    explicit V71Panel(devicemanager::SpecialAudioMgr& audio);
    ~V71Panel() override;

    void applyLanguage();
    // After the headset connects the main component puts the playback stage
    // in its plain mode (SurroundMode::PlainPlaybackStage); a switch that shows
    // on must then put the surround back (Surround), or the user hears it off while the page
    // says on. A switch that is off leaves the mode as it is.
    void reapplySwitch();

    int surroundType() const { return type; }
    juce::Button& surroundSwitch() { return switchToggle; }
    juce::ImageButton& sizeButton(int t) { return sizeButtons[static_cast<size_t>(t - 1)]; }
    const juce::ImageComponent& centrePicture() const { return picture; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void buttonClicked(juce::Button* button) override;
    void showSwitch(bool on);
    void selectType(int t);

    devicemanager::SpecialAudioMgr& audio;
    int type = medium;

    juce::Image backdrop;
    juce::Image centreOff, centreOn;
    std::array<juce::Image, 3> sizeOff, sizeOn;

    juce::Label title;
    toggles::MyToggle switchToggle;
    juce::ImageComponent picture;
    juce::Label sizeCaption;
    std::array<juce::ImageButton, 3> sizeButtons;
};

} // namespace headset::v71
