#pragma once

#include "Vst3Sdk.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace headset::components {

// One loaded VST3 bundle: its shared object opened, its module entry called,
// its class factory taken. Instances made from it keep it (shared_ptr) and
// the module is left (module exit, then the object closed) only after the
// last of them is gone. Message thread only.
class Vst3Module {
public:
    // The bundle's shared object for this machine, or a reason it cannot be
    // used (missing, not a shared object, no entry point, entry refused,
    // no factory, no audio effect class).
    static std::shared_ptr<Vst3Module> open(const juce::File& bundle, juce::String& error);

    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    Steinberg::IPluginFactory& factory() const { return *pluginFactory; }

    // The first audio effect class of the factory: its class id and name.
    const Steinberg::TUID& effectClassId() const { return effectClass.cid; }
    juce::String effectName() const { return juce::String(effectClass.name); }
    juce::String vendor() const { return vendorName; }

    // "<bundle>/Contents/<architecture>-linux/<bundle name>.so".
    static juce::File sharedObjectOf(const juce::File& bundle);

private:
    explicit Vst3Module(void* handle);

    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPtr<Steinberg::IPluginFactory> pluginFactory;
    Steinberg::PClassInfo effectClass{};
    juce::String vendorName;
};

} // namespace headset::components
