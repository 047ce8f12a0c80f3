#pragma once
// What every component plug-in answers the same way: audio only (no MIDI),
// no tail, a single unnamed program, an editor. A plug-in overrides what it
// does differently.
#include <juce_audio_processors/juce_audio_processors.h>

class ComponentPluginProcessor : public juce::AudioProcessor {
public:
    using juce::AudioProcessor::AudioProcessor;

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
};
