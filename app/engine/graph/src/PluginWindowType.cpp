/*
 * Gives each plug-in window type a fixed name and builds the node property keys that record, per
 * type, whether its window is open and where it last stood.
 */
#include "graph/PluginWindowType.h"

namespace headset::graph {

juce::String pluginWindowTypeName(int type) {
    static const char* const names[kNumPluginWindowTypes] = {"Normal", "Generic", "Programs", "IO", "Debug"};
    // An index outside the type range gives an empty name, so the keys built from it are the bare
    // prefixes.
    return type >= 0 && type < kNumPluginWindowTypes ? juce::String(names[type]) : juce::String();
}

juce::Identifier openPropertyKey(PluginWindowType type) { return "uiopen_" + pluginWindowTypeName(type); }
juce::Identifier lastXPropertyKey(PluginWindowType type) { return "uiLastX_" + pluginWindowTypeName(type); }
juce::Identifier lastYPropertyKey(PluginWindowType type) { return "uiLastY_" + pluginWindowTypeName(type); }

} // namespace headset::graph
