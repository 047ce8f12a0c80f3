#pragma once

#include "wrappers/ComponentForwarder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace headset::wrappers {

// Two sliders, 0 to 100 in steps of 1, for the threshold (parameter 6) and
// the strength (parameter 7) of the de-noise component a processor stands
// for; parameter = slider value / 100. The sliders start from the
// component's current values, or at 100 while the component (or the
// parameter) is missing. Fixed layout, 250 x 130 pixels.
class DenoiseEditor : public juce::AudioProcessorEditor, public juce::Slider::Listener {
public:
    static constexpr int kThresholdParameter = 6;
    static constexpr int kStrengthParameter = 7;
    static constexpr int kWidth = 250;
    static constexpr int kHeight = 130;
    // The default look-and-feel's tab background colour fills the editor.
    static constexpr int kBackgroundColourId = 0x1005800;

    ~DenoiseEditor() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void sliderValueChanged(juce::Slider* slider) override;

    juce::Label& getThresholdLabel() { return thresholdLabel; }
    juce::Label& getStrengthLabel() { return strengthLabel; }
    juce::Label& getHintLabel() { return hintLabel; }
    juce::Slider& getThresholdSlider() { return thresholdSlider; }
    juce::Slider& getStrengthSlider() { return strengthSlider; }

protected:
    explicit DenoiseEditor(ComponentForwarder& processor);

private:
    void setUpSlider(juce::Slider& slider, int parameter);

    juce::Label thresholdLabel;
    juce::Label strengthLabel;
    juce::Label hintLabel;
    juce::Slider thresholdSlider;
    juce::Slider strengthSlider;
    ComponentForwarder& forwarder;
};

} // namespace headset::wrappers
