#pragma once
// What every component plug-in answers the same way: stereo "Input" and
// "Output" buses (mono or stereo, in = out), audio only (no MIDI), no tail, a
// single unnamed program, JUCE's generic editor, and its own bypass parameter
// named to the host. A plug-in overrides what it does differently.
//
// The bypass: JUCE's VST3 client adds a "Bypass" parameter of its own to a
// processor that names none (getBypassParameter() == nullptr), so a plug-in
// with a bypass switch of its own would show two and a host's bypass button
// would drive the added one. Each plug-in therefore names its switch here:
// an existing parameter (setBypassParameter) or one appended after its
// others (addBypassParameter), so that the indices the application writes
// stay where they are. processBlock is then always called, and the plug-in
// bypasses itself (keeping its latency, without a click).
//
// Every instance also asks for the quiet message loop (QuietMessageLoop.h):
// the plug-in binary's message thread then sleeps until it has work.
#include <juce_audio_processors/juce_audio_processors.h>

#include "QuietMessageLoop.h"
#include "processorbasics/NoProgramsNoMidi.h"

namespace headset::plugins {

class ComponentPluginProcessor : public processorbasics::NoProgramsNoMidi<juce::AudioProcessor> {
public:
    ComponentPluginProcessor()
        : NoProgramsNoMidi(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)) {
        QuietMessageLoop::enterSoon();
    }

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override {
        const auto in = layouts.getMainInputChannelSet();
        const auto out = layouts.getMainOutputChannelSet();
        return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
    }

    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor(*this); }

    juce::AudioProcessorParameter* getBypassParameter() const final { return bypass_; }

protected:
    // One of the processor's own parameters (0 = processing, 1 = bypassed).
    void setBypassParameter(juce::AudioProcessorParameter& parameter) { bypass_ = &parameter; }

    // A switch "Bypass" appended to the processor's parameters.
    juce::AudioParameterBool& addBypassParameter() {
        auto parameter = std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"bypass", 1}, "Bypass", false);
        auto& added = *parameter;
        addParameter(parameter.release());
        bypass_ = &added;
        return added;
    }

    // Safe on the audio thread (the parameter's value is an atomic).
    bool isBypassed() const { return bypass_ != nullptr && bypass_->getValue() >= 0.5f; }

private:
    juce::AudioProcessorParameter* bypass_ = nullptr; // owned by the processor's parameter list
};

} // namespace headset::plugins
