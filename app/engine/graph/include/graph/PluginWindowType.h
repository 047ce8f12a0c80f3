#pragma once
// The views a plug-in window can show of a node, by number. The name forms
// the node property keys ("uiopen_Normal", "uiLastX_IO", ...) that effect
// files store.
#include <juce_core/juce_core.h>

namespace headset::graph {

enum class PluginWindowType { normal = 0,
                              generic = 1,
                              programs = 2,
                              audioIO = 3,
                              debug = 4 };

constexpr int kNumPluginWindowTypes = 5;

// "Normal", "Generic", "Programs", "IO", "Debug"; empty for any other number.
juce::String pluginWindowTypeName(int type);
inline juce::String pluginWindowTypeName(PluginWindowType type) { return pluginWindowTypeName(int(type)); }

juce::Identifier openPropertyKey(PluginWindowType type);  // "uiopen_" + name
juce::Identifier lastXPropertyKey(PluginWindowType type); // "uiLastX_" + name
juce::Identifier lastYPropertyKey(PluginWindowType type); // "uiLastY_" + name

} // namespace headset::graph
