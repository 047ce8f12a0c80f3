/*
 * Exposes one entry of DenoiserParameters to a JUCE host, and is passed the version hint 1. Values
 * are read and written straight through the shared parameter object by index. Name, default and
 * step count come from the matching info() entry, so index must be within that table.
 */
#include "DenoiserHostParameter.h"

namespace headset::denoiser {

DenoiserHostParameter::DenoiserHostParameter(DenoiserParameters& values, int index)
    : HostedAudioProcessorParameter(1),
      values_(values),
      index_(index),
      info_(DenoiserParameters::info()[static_cast<std::size_t>(index)]) {
}

float DenoiserHostParameter::getValue() const {
    return values_.get(index_);
}

void DenoiserHostParameter::setValue(float newValue) {
    values_.set(index_, newValue); // non-finite values are ignored
}

float DenoiserHostParameter::getDefaultValue() const {
    return info_.defaultValue;
}

juce::String DenoiserHostParameter::getName(int maximumStringLength) const {
    return juce::String(info_.name).substring(0, maximumStringLength);
}

int DenoiserHostParameter::getNumSteps() const {
    // A step count of 0 marks a continuous parameter, which then reports the host's default step
    // count.
    return info_.steps > 0 ? info_.steps : juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool DenoiserHostParameter::isDiscrete() const {
    return info_.steps > 0;
}

bool DenoiserHostParameter::isBoolean() const {
    return info_.steps == 2;
}

juce::String DenoiserHostParameter::getText(float value, int maximumStringLength) const {
    // Boolean entries split at 0.5 into On and Off. Other entries show the value times 100,
    // rounded, so 0.374 shows as "37".
    const juce::String text = isBoolean() ? juce::String(value >= 0.5f ? "On" : "Off")
                                          : juce::String(juce::roundToInt(value * 100.0f));
    return text.substring(0, maximumStringLength);
}

float DenoiserHostParameter::getValueForText(const juce::String& text) const {
    if (isBoolean())
        return text.trim().equalsIgnoreCase("on") || text.getIntValue() != 0 ? 1.0f : 0.0f;
    // Text is read as a percentage: "37" becomes 0.37, and anything outside 0..100 is clamped.
    return juce::jlimit(0.0f, 1.0f, text.getFloatValue() / 100.0f);
}

juce::String DenoiserHostParameter::getParameterID() const {
    return info_.id;
}

} // namespace headset::denoiser
