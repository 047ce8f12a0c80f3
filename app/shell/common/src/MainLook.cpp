/*
 * Makes the main window's slider thumbs ringed. drawLinearSlider lets the V4 base draw the slider,
 * then roundThumbArea works out the thumb square again, and a ring is drawn over it.
 */
#include "shell/MainLook.h"

namespace headset::shell {

MainLook::MainLook() : juce::LookAndFeel_V4(juce::LookAndFeel_V4::getDarkColourScheme()) {}

juce::Rectangle<float> MainLook::roundThumbArea(int x, int y, int width, int height, float sliderPos,
                                                juce::Slider::SliderStyle style, juce::Slider& slider) {
    using Style = juce::Slider::SliderStyle;
    // These styles get an empty area, so drawLinearSlider draws no ring for them.
    if (style == Style::LinearBar || style == Style::LinearBarVertical || style == Style::TwoValueHorizontal ||
        style == Style::TwoValueVertical)
        return {};

    // Where the base class centres the thumb: single-value styles measure
    // from the slider's origin, three-value styles from the component's.
    const bool threeValue = style == Style::ThreeValueHorizontal || style == Style::ThreeValueVertical;
    // For example, a horizontal single-value slider with y 5, height 20 and sliderPos 50 centres
    // at (50, 15). In a three-value style it centres at (50, 10).
    const float across = slider.isHorizontal() ? (threeValue ? 0.0f : static_cast<float>(y)) + height * 0.5f
                                               : (threeValue ? 0.0f : static_cast<float>(x)) + width * 0.5f;
    const juce::Point<float> centre = slider.isHorizontal() ? juce::Point<float>(sliderPos, across)
                                                            : juce::Point<float>(across, sliderPos);
    // The square's side is the thumb radius value, matching the square the comment above says the
    // base class fills.
    const auto size = static_cast<float>(getSliderThumbRadius(slider));
    return juce::Rectangle<float>(size, size).withCentre(centre);
}

void MainLook::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                juce::Slider& slider) {
    // The base is drawn first so the ring lies on top of the thumb.
    juce::LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    const auto thumb = roundThumbArea(x, y, width, height, sliderPos, style, slider);
    if (thumb.isEmpty()) return;
    g.setColour(thumbRingColour);
    g.drawEllipse(thumb, thumbRingThickness);
}

} // namespace headset::shell
