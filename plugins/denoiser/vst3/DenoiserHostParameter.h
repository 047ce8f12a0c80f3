#pragma once

#include "DenoiserParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace headset::denoiser {

// One entry of the host's parameter list, stored in the DSP's own atomics so
// that a write from the message thread reaches the audio thread at the next
// frame without any copying in the audio callback. The host sees the
// normalised value 0..1 unchanged: the application writes entries 6
// (threshold) and 7 (strength) with values of slider / 100.
class DenoiserHostParameter final : public juce::HostedAudioProcessorParameter {
public:
    DenoiserHostParameter(DenoiserParameters& values, int index);

    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText(float value, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    juce::String getParameterID() const override;

private:
    DenoiserParameters& values_;
    const int index_;
    const ParameterInfo& info_;
};

} // namespace headset::denoiser
