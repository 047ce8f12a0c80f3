#pragma once
// What the workbench takes from the application around it: the folder of
// the executable (with "effect", "setting", "plugin-scanner"), the folder
// the user's plug-in data is written to (the plug-in list, its scan log and
// the user's plug-ins in "vst"), the deployment's effect key, the settings
// store and the command manager (both optional), and the component plug-ins
// the built-in processors stand for.
#include "components/ComponentPlugins.h"
#include "graph/GraphFileKey.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace headset::workbench {

struct WorkbenchSetup {
    juce::File applicationFolder;
    // An installed application's folder is read-only: the running
    // application gives the user's data folder of the same layout here.
    // Unset (tests): the application folder.
    juce::File userFolder;
    graph::GraphFileKey key;
    juce::PropertySet* settings = nullptr;
    juce::ApplicationCommandManager* commandManager = nullptr;
    components::ComponentPlugins* components = nullptr; // nullptr: the process-wide holder
    // Whether a plug-in's editor window is scaled (the shell's settings
    // rule); none: never.
    std::function<bool(const juce::PluginDescription&)> scalePluginWindow;

    // The running application's folder and key, the process-wide holder.
    static WorkbenchSetup forApplication(juce::PropertySet* settings = nullptr,
                                         juce::ApplicationCommandManager* commandManager = nullptr);

    components::ComponentPlugins& componentHolder() const {
        return components != nullptr ? *components : components::ComponentPlugins::instance();
    }
    juce::File effectFolder() const { return applicationFolder.getChildFile("effect"); }
    juce::File pluginDataFolder() const { return userFolder == juce::File() ? applicationFolder : userFolder; }
};

} // namespace headset::workbench
