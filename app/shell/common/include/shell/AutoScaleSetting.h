#pragma once
// Whether a plug-in's editor window is scaled, from "autoScalePlugins" (one
// line per plug-in, "<identifier>:<value>") and, where that leaves the
// choice open, "autoScalePluginWindows".
#include <juce_core/juce_core.h>

namespace headset::shell {

enum class AutoScaleChoice { scaled,
                             notScaled,
                             useDefault };

// The per-plug-in entry of text for identifier. The first line in which
// something follows the identifier decides: the text after the first ":"
// that follows it is "0" (scaled), "1" (not scaled) or anything else
// (use-default). No such line, or an empty identifier: use-default.
AutoScaleChoice autoScaleChoiceIn(const juce::String& text, const juce::String& identifier);

// The stored choice for a plug-in: only formats whose name contains "VST" in
// any case are scaled at all; use-default follows "autoScalePluginWindows".
bool pluginWindowIsScaled(const juce::String& formatName, const juce::String& identifier);

} // namespace headset::shell
