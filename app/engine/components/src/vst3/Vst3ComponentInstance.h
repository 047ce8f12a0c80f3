#pragma once

#include "Vst3ComponentParameter.h"
#include "Vst3HostContext.h"
#include "Vst3Module.h"
#include "Vst3ParameterChanges.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace headset::components {

// A component plug-in hosted directly through its VST3 interfaces: the
// component (processor) and its edit controller, connected to each other,
// with a host context of ours.
//
// Parameters are the controller's, in its order. A value written from any
// thread reaches the processor at the start of its next block (through the
// block's parameter changes, filled from flags without allocating or
// locking) and the controller on the message thread: at once when written
// there, otherwise when the message posted by the write is handled, and
// always before state is read or written. Nothing here runs on a timer.
//
// State is written as the framework's own VST3 hosting writes it (an XML
// element "VST3PluginState" holding the component's and the controller's
// state in base 64, in the framework's binary XML form), so that state saved
// by either hosting loads in the other.
//
// processBlock never waits: while the instance is being prepared or released
// on another thread, a block passes through unchanged. A buffer with fewer
// channels than the buses gets silent stand-ins for the rest; a block longer
// than prepared is processed in parts.
//
// The editor is the framework's generic one over these parameters (the
// plug-ins show the same generic editor themselves).
class Vst3ComponentInstance : public juce::AudioPluginInstance,
                              private Vst3ComponentParameter::Owner,
                              private Vst3HostContext::Listener,
                              private juce::AsyncUpdater {
public:
    // The module's audio effect class made, initialised and connected to its
    // controller; nothing (and the reason) when any step fails.
    static std::unique_ptr<Vst3ComponentInstance> create(std::shared_ptr<Vst3Module> module,
                                                         const juce::PluginDescription& description,
                                                         juce::String& error);
    ~Vst3ComponentInstance() override;

    void fillInPluginDescription(juce::PluginDescription& description) const override;
    const juce::String getName() const override { return name; }

    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    // The parameter the plug-in marks as its bypass, if any.
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

protected:
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

private:
    struct Parts {
        std::shared_ptr<Vst3Module> module;
        Steinberg::IPtr<Vst3HostContext> host;
        Steinberg::IPtr<Steinberg::Vst::IComponent> component;
        Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
        Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
        bool controllerIsComponent = false;
        Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;
    };

    Vst3ComponentInstance(Parts parts, const BusesProperties& buses, const juce::PluginDescription& description);
    static BusesProperties busesOf(Steinberg::Vst::IComponent& component);

    bool setUpController(juce::String& error);
    void makeParameters();
    void stopProcessing(); // under processLock
    bool applyArrangement(const BusesLayout& layout) const;
    void prepareBuffers(int maximumBlockSize);
    void fillParameterChanges();
    void fillContext();
    void mapChannels(juce::AudioBuffer<float>& buffer, int start, int length);
    void flushToController();

    void parameterWritten(Vst3ComponentParameter& parameter) override;
    void controllerEdited(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    void restartRequested(Steinberg::int32 flags) override;
    void handleAsyncUpdate() override;

    Parts parts;
    const juce::String name;
    const juce::PluginDescription description;
    std::vector<Vst3ComponentParameter*> parameterList; // owned by the processor's list
    Vst3ComponentParameter* bypassParameter = nullptr;

    // What the audio thread uses; made in prepareToPlay, under processLock.
    juce::SpinLock processLock;
    bool active = false;
    int maximumBlock = 0;
    Vst3ParameterChanges inputChanges{0}, outputChanges{0};
    std::vector<Steinberg::Vst::AudioBusBuffers> inputBuses, outputBuses;
    std::vector<float*> inputChannels, outputChannels;
    juce::AudioBuffer<float> standIns; // channels the caller's buffer lacks
    Steinberg::Vst::ProcessContext context{};
    Steinberg::Vst::ProcessData data{};

    std::atomic<Steinberg::int32> pendingRestart{0};
};

} // namespace headset::components
