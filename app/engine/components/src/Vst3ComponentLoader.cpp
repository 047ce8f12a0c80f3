/*
 * Turns a description into a hosted VST3 instance. It checks that the bundle folder exists, then
 * finds or opens the bundle's module through a cache of weak pointers keyed by path. It then makes
 * the instance and sets its rate and block size. Each failure returns null, with the reason left
 * in error.
 */
#include "components/Vst3ComponentLoader.h"

#include "vst3/Vst3ComponentInstance.h"
#include "vst3/Vst3Module.h"

namespace headset::components {

Vst3ComponentLoader::Vst3ComponentLoader() = default;
Vst3ComponentLoader::~Vst3ComponentLoader() = default;

std::shared_ptr<Vst3Module> Vst3ComponentLoader::moduleFor(const juce::File& bundle) {
    // operator[] inserts an empty weak pointer for a new path. An expired or never-opened entry
    // therefore falls through to open.
    auto& known = modules[bundle.getFullPathName()];
    if (auto module = known.lock())
        return module;
    auto module = Vst3Module::open(bundle, error);
    known = module;
    return module;
}

std::unique_ptr<juce::AudioPluginInstance> Vst3ComponentLoader::create(const juce::PluginDescription& description,
                                                                       double sampleRate, int blockSize) {
    error.clear();
    const juce::File bundle(description.fileOrIdentifier);
    if (!bundle.isDirectory()) {
        error = "no bundle " + bundle.getFullPathName();
        return nullptr;
    }
    auto module = moduleFor(bundle);
    if (module == nullptr)
        return nullptr;
    auto instance = Vst3ComponentInstance::create(std::move(module), description, error);
    if (instance == nullptr)
        return nullptr;
    instance->setRateAndBufferSizeDetails(sampleRate, blockSize);
    return instance;
}

} // namespace headset::components
