/*
 * Builds the internal format's entries: a factory per built-in processor and, at the same index, a
 * description taken from a throwaway instance of each. createPluginInstance looks up the first
 * description whose name matches, ignoring case, and calls the factory at that index.
 */
#include "internalformat/InternalPluginFormat.h"

#include "internalformat/InternalPlugin.h"
#include "internalformat/NamedGraphIOProcessor.h"
#include "wrappers/DenoisePlugin.h"
#include "wrappers/MpPlugin.h"

namespace headset::internalformat {

namespace {

using IOType = juce::AudioProcessorGraph::AudioGraphIOProcessor::IODeviceType;

template <typename Wrapper>
InternalPluginFormat::Factory wrapped(components::ComponentPlugins& holder) {
    // Captures holder by reference, so the ComponentPlugins object must outlive the format and
    // every copy of this factory.
    return [&holder]() -> std::unique_ptr<juce::AudioPluginInstance> {
        return std::make_unique<InternalPlugin>(std::make_unique<Wrapper>(holder));
    };
}

InternalPluginFormat::Factory graphIO(IOType type) {
    return [type]() -> std::unique_ptr<juce::AudioPluginInstance> {
        return std::make_unique<NamedGraphIOProcessor>(type);
    };
}

} // namespace

InternalPluginFormat::InternalPluginFormat(components::ComponentPlugins& holder)
    : factories{
          graphIO(IOType::audioInputNode),
          graphIO(IOType::audioOutputNode),
          wrapped<wrappers::DenoisePluginA>(holder),
          wrapped<wrappers::DenoisePluginB>(holder),
          wrapped<wrappers::DenoisePluginC>(holder),
          wrapped<wrappers::DenoisePluginD>(holder),
          wrapped<wrappers::MpPlugin>(holder),
      } {
    // Each description comes from a real instance, so the constructor creates and destroys one of
    // every processor, the wrapped components included.
    descriptions.reserve(factories.size());
    for (const auto& factory : factories) {
        const auto instance = factory();
        juce::PluginDescription description;
        instance->fillInPluginDescription(description);
        descriptions.push_back(description);
    }
}

void InternalPluginFormat::createPluginInstance(const juce::PluginDescription& description, double, int,
                                                PluginCreationCallback callback) {
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        // Only the name is compared, not the format or identifier; the first entry with a matching
        // name is used.
        if (descriptions[i].name.equalsIgnoreCase(description.name)) {
            callback(factories[i](), {});
            return;
        }
    }
    callback(nullptr, kInvalidNameError);
}

} // namespace headset::internalformat
