#pragma once
// The look-and-feel of the main window: JUCE's V4 look in its dark scheme,
// whose linear sliders get a dark brown ring around their round thumb.
#include <juce_gui_basics/juce_gui_basics.h>

#include "artwork/Palette.h"

namespace headset::shell {

class MainLook : public juce::LookAndFeel_V4 {
public:
    static inline const juce::Colour thumbRingColour = artwork::palette::thumbOutline;
    static constexpr float thumbRingThickness = 2.0f;

    MainLook();

    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    // The square the base class fills as the thumb, for styles that have a
    // round thumb; empty for bar and two-value styles.
    juce::Rectangle<float> roundThumbArea(int x, int y, int width, int height, float sliderPos,
                                          juce::Slider::SliderStyle style, juce::Slider& slider);
};

} // namespace headset::shell
