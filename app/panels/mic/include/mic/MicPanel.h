#pragma once
// The microphone page: the noise-reduction switch "ENC" (the manager's
// micDenoiseEnabled, stored as "enc switch") and the voice effects, of
// which exactly one is on. The page applies no effect itself: a choice is
// announced as MyMessage EffectChosen with the effect's name to the listener
// given at construction (the right-hand panel, which passes it on to the
// effects page), and stored as "mic type" / "mic index".
//
// Construction announces the plain voice, then the stored choice when the
// settings name one, so the last message names the effect to load. Message
// thread only.
#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

#include "devicemanager/ApplicationAudioMgr.h"
#include "mic/VoiceEffectTable.h"
#include "toggles/MicToggle.h"
#include "toggles/MyToggle.h"

namespace headset::mic {

class MicPanel : public juce::Component, private juce::Button::Listener {
public:
    static constexpr int kEffectCount = 13;

    MicPanel(juce::MessageListener& listener, devicemanager::SpecialAudioMgr& audio);
    ~MicPanel() override;

    void applyLanguage();

    // The row (of voiceEffects()) whose toggle is on; -1 when none is.
    int selectedRow() const;
    juce::Button& effectToggle(int row) { return toggles[static_cast<size_t>(row)]; }
    juce::Button& encSwitch() { return encToggle; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void buttonClicked(juce::Button* button) override;
    void select(int row);
    void announce(int row);
    void storeChoice(int row);
    void restoreChoice();

    juce::MessageListener& listener;
    devicemanager::SpecialAudioMgr& audio;

    juce::Label title;
    toggles::MyToggle encToggle;
    juce::Label caption;
    std::array<toggles::MicToggle, kEffectCount> toggles;
};

} // namespace headset::mic
