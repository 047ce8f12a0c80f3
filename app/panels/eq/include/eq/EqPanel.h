#pragma once
// The equaliser page: 15 band sliders bound to the first 15 parameters of
// the EQ component (normalised = (dB + 24) / 48, the sliders spanning
// -10..+10 dB of the component's +-24), the switch that puts the component
// into the playback path (eqEnabled), three factory presets from the preset
// file of the connected model, a reset, and three user slots that each keep
// a complete component state under a name. The component's state is stored
// ("eq2 state") whenever the page changes it, so the next start sounds like
// the last one. Every use of the component is skipped while it is absent.
// Message thread only.
#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

#include "components/ComponentPlugins.h"
#include "devicemanager/ApplicationAudioMgr.h"
#include "eq/EqPresetTable.h"
#include "toggles/EQToggle.h"
#include "toggles/MyToggle.h"

namespace headset::eq {

class EqPanel : public juce::Component, private juce::Slider::Listener, private juce::Button::Listener {
public:
    static constexpr int bandCount = EqPresetTable::bandCount;
    static constexpr int slotCount = 3;
    static constexpr int presetButtonCount = 3; // game, pro, primary

    EqPanel(devicemanager::SpecialAudioMgr& audio,
            components::ComponentPlugins& components = components::ComponentPlugins::instance());
    ~EqPanel() override;

    // Replaces the preset table from a file relative to the application's
    // folder; a missing or damaged file keeps what was there. Applies nothing.
    void loadPresetFile(const juce::String& relativePath);
    void applyLanguage();

    const EqPresetTable& presetTable() const { return presets; }
    int currentDiySlot() const { return diySlot; }

    juce::Slider& bandSlider(int band) { return sliders[static_cast<size_t>(band)]; }
    juce::Button& eqSwitch() { return switchToggle; }
    juce::Button& presetButton(int k) { return presetToggles[static_cast<size_t>(k)]; }
    juce::Button& resetButton() { return resetToggle; }
    juce::Button& saveButton() { return saveToggle; }
    juce::TextButton& slotBar(int n) { return slotBars[static_cast<size_t>(n - 1)]; }
    juce::TextEditor& nameEditor(int n) { return nameEditors[static_cast<size_t>(n - 1)]; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;

    void applyPreset(int k);
    void resetBands();
    void selectSlot(int n);
    void saveSlot();
    void setSwitch(bool on);

    juce::AudioPluginInstance* eqComponent() const;
    void setBand(int band, float normalised);
    void updateSlidersFromEq();
    juce::String encodedState() const;
    void restoreState(const juce::String& encoded);
    void storeState();

    devicemanager::SpecialAudioMgr& audio;
    components::ComponentPlugins& components;
    EqPresetTable presets;
    std::array<juce::String, slotCount> slotStates;
    int diySlot = 0;

    juce::LookAndFeel_V3 plainLook;
    juce::Label title;
    toggles::MyToggle switchToggle;
    std::array<toggles::EQToggle, presetButtonCount> presetToggles;
    std::array<juce::TextEditor, slotCount> nameEditors;
    std::array<juce::TextButton, slotCount> slotBars;
    toggles::EQToggle resetToggle;
    toggles::EQToggle saveToggle;
    juce::Label scale;
    std::array<juce::Slider, bandCount> sliders;
    std::array<juce::Label, bandCount> bandLabels;
};

} // namespace headset::eq
