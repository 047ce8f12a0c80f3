#include "components/Vst3ComponentLoader.h"

namespace headset::components {

bool Vst3ComponentLoader::resolveClass(juce::PluginDescription& description) {
    const auto file = description.fileOrIdentifier;
    auto known = resolvedByFile.find(file);
    if (known == resolvedByFile.end()) {
        if (!format.fileMightContainThisPluginType(file))
            return false;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, file);
        if (found.isEmpty())
            return false;
        known = resolvedByFile.emplace(file, *found[0]).first;
    }
    description.name = known->second.name;
    description.uniqueId = known->second.uniqueId;
    description.deprecatedUid = known->second.deprecatedUid;
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> Vst3ComponentLoader::create(const juce::PluginDescription& description,
                                                                       double sampleRate, int blockSize) {
    auto resolved = description;
    if (!resolveClass(resolved))
        return nullptr;
    juce::String ignoredError;
    return format.createInstanceFromDescription(resolved, sampleRate, blockSize, ignoredError);
}

} // namespace headset::components
