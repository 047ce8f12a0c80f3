#pragma once

#include "components/ComponentPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace headset::internalformat {

// The "Internal" plug-in format: the application's built-in processors, so
// the graph and the workbench can place them as nodes and effect files can
// name them. Seven entries, in this order: the graph's audio input and
// output nodes, the four de-noisers "降噪A" to "降噪D" and the voice changer
// "另类变声" (each wrapped in an InternalPlugin). Nothing is scanned from
// disk; an instance is made by name, ignoring case.
class InternalPluginFormat final : public juce::AudioPluginFormat {
public:
    using Factory = std::function<std::unique_ptr<juce::AudioPluginInstance>()>;

    static constexpr const char* kInvalidNameError = "Invalid internal plugin name";

    // The wrappers forward to the component instances of `holder`.
    explicit InternalPluginFormat(
        components::ComponentPlugins& holder = components::ComponentPlugins::instance());

    // One description per entry, in entry order.
    const std::vector<juce::PluginDescription>& getAllTypes() const { return descriptions; }

    juce::String getName() const override { return "Internal"; }
    bool fileMightContainThisPluginType(const juce::String&) override { return true; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool doesPluginStillExist(const juce::PluginDescription&) override { return true; }
    juce::String getNameOfPluginFromIdentifier(const juce::String& identifier) override { return identifier; }
    bool pluginNeedsRescanning(const juce::PluginDescription&) override { return false; }
    juce::StringArray searchPathsForPlugins(const juce::FileSearchPath&, bool, bool) override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override {
        return false;
    }

private:
    // Calls back at once: the entry's new instance and an empty error text,
    // or no instance and "Invalid internal plugin name". The rate and block
    // size are not used; the graph prepares the instance later.
    void createPluginInstance(const juce::PluginDescription& description, double sampleRate, int blockSize,
                              PluginCreationCallback callback) override;

    std::vector<Factory> factories;
    std::vector<juce::PluginDescription> descriptions;
};

} // namespace headset::internalformat
