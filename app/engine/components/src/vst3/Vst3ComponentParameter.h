#pragma once

#include "Vst3Sdk.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace headset::components {

// One parameter of a hosted component, in the order of its controller's
// list, normalised 0..1. A write (any thread) stores the value and marks it
// for the processor, which takes it at the start of its next block, and for
// the controller, which the owner brings up to date on the message thread.
// Reads give the value last written or reported by the plug-in.
class Vst3ComponentParameter : public juce::AudioPluginInstance::HostedParameter {
public:
    class Owner {
    public:
        virtual ~Owner() = default;
        // Called by setValue on the writing thread, after the value is stored.
        virtual void parameterWritten(Vst3ComponentParameter& parameter) = 0;
    };

    Vst3ComponentParameter(Owner& owner, Steinberg::Vst::IEditController& controller,
                           const Steinberg::Vst::ParameterInfo& info);

    Steinberg::Vst::ParamID id() const { return info.id; }

    // Audio thread: the value written since the last call, if any.
    bool takeProcessorChange(float& newValue);
    // Message thread: the same for the controller.
    bool takeControllerChange(float& newValue);
    // A value the plug-in reported (its controller's edit): stored and passed
    // to the processor, not echoed back to the controller.
    void reportedByPlugin(float newValue);
    // Message thread: the controller's current value. After its state was
    // replaced nothing written before is left pending (dropPending); after the
    // plug-in said its values changed, what is pending still goes out.
    void reloadFromController(bool dropPending);

    float getValue() const override { return value.load(std::memory_order_relaxed); }
    void setValue(float newValue) override;
    float getDefaultValue() const override { return static_cast<float>(info.defaultNormalizedValue); }
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override { return info.stepCount > 0; }
    bool isBoolean() const override { return info.stepCount == 1; }
    bool isAutomatable() const override { return (info.flags & Steinberg::Vst::ParameterInfo::kCanAutomate) != 0; }
    juce::String getText(float normalised, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    juce::String getParameterID() const override { return juce::String(static_cast<juce::int64>(info.id)); }

private:
    Owner& owner;
    Steinberg::Vst::IEditController& controller;
    const Steinberg::Vst::ParameterInfo info;
    std::atomic<float> value{0.0f};
    std::atomic<bool> forProcessor{false};
    std::atomic<bool> forController{false};
};

} // namespace headset::components
