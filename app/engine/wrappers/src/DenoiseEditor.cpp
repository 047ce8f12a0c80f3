/*
 * Builds the de-noise editor: the constructor labels and sets up both sliders from the component's
 * current values, resized lays them out in two rows with the hint below, and each slider move
 * writes its value / 100 back through the forwarder's holder to the slot's component. The editor
 * listens to its own two sliders, and the destructor unhooks it from both.
 */
#include "wrappers/DenoiseEditor.h"

#include "wrappers/WrapperTexts.h"

namespace headset::wrappers {

DenoiseEditor::DenoiseEditor(ComponentForwarder& p) : juce::AudioProcessorEditor(p), forwarder(p) {
    thresholdLabel.setText(thresholdLabelText(), juce::dontSendNotification);
    strengthLabel.setText(strengthLabelText(), juce::dontSendNotification);
    hintLabel.setText(denoiseHintText(), juce::dontSendNotification);
    addAndMakeVisible(thresholdLabel);
    addAndMakeVisible(strengthLabel);
    addAndMakeVisible(hintLabel);

    // A parameter of 0.35 starts its slider at 35; the threshold is set up before the strength, in
    // the same way.
    setUpSlider(thresholdSlider, kThresholdParameter);
    setUpSlider(strengthSlider, kStrengthParameter);

    setSize(kWidth, kHeight);
}

DenoiseEditor::~DenoiseEditor() {
    thresholdSlider.removeListener(this);
    strengthSlider.removeListener(this);
}

void DenoiseEditor::setUpSlider(juce::Slider& slider, int parameter) {
    slider.setRange(0.0, 100.0, 1.0);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, true, 40, 30);
    const auto current = forwarder.componentHolder().getParameter(forwarder.componentSlot(), parameter);
    // dontSendNotification keeps the start value from being written back at once; a missing value
    // shows 100.
    slider.setValue(current ? *current * 100.0 : 100.0, juce::dontSendNotification);
    slider.addListener(this);
    addAndMakeVisible(slider);
}

void DenoiseEditor::resized() {
    thresholdLabel.setBounds(10, 10, 40, 30);
    // Both rows share x = 10, are 30 high and 10 apart: threshold at y 10, strength at 50, the
    // hint from 90 to 110, inside the 130-pixel height.
    strengthLabel.setBounds(thresholdLabel.getX(), thresholdLabel.getBottom() + 10, 40, 30);
    thresholdSlider.setBounds(thresholdLabel.getRight(), thresholdLabel.getY(), 180, 30);
    strengthSlider.setBounds(strengthLabel.getRight(), strengthLabel.getY(), 180, 30);
    hintLabel.setBounds(strengthLabel.getX(), strengthLabel.getBottom() + 10, 230, 20);
}

void DenoiseEditor::paint(juce::Graphics& g) {
    g.fillAll(juce::LookAndFeel::getDefaultLookAndFeel().findColour(kBackgroundColourId));
}

void DenoiseEditor::sliderValueChanged(juce::Slider* slider) {
    // A move to 42 writes 0.42; a slider other than these two is ignored.
    int parameter = -1;
    if (slider == &thresholdSlider)
        parameter = kThresholdParameter;
    else if (slider == &strengthSlider)
        parameter = kStrengthParameter;
    else
        return;
    // The holder skips an empty slot and a missing parameter.
    forwarder.componentHolder().setParameter(forwarder.componentSlot(), parameter,
                                             static_cast<float>(slider->getValue() / 100.0));
}

} // namespace headset::wrappers
