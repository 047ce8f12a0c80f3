/*
 * Decides whether a plug-in's editor is scaled. It scans the per-plug-in line list for the
 * identifier, then falls back to the global switch when the list is silent.
 */
#include "shell/AutoScaleSetting.h"

#include "shell/AppSettings.h"
#include "shell/SettingsKeys.h"

namespace headset::shell {

AutoScaleChoice autoScaleChoiceIn(const juce::String& text, const juce::String& identifier) {
    if (identifier.isEmpty()) return AutoScaleChoice::useDefault;
    for (const auto& line : juce::StringArray::fromLines(text)) {
        // This takes the case-sensitive text after the identifier's first occurrence anywhere in
        // the line. For "abc:1" and identifier "abc" it gives ":1", then "1", so the result is
        // notScaled. A line that only contains the identifier, or ends with it, is skipped.
        const juce::String afterIdentifier = line.fromFirstOccurrenceOf(identifier, false, false);
        if (afterIdentifier.isEmpty()) continue;
        const juce::String value = afterIdentifier.fromFirstOccurrenceOf(":", false, false);
        if (value == "0") return AutoScaleChoice::scaled;
        if (value == "1") return AutoScaleChoice::notScaled;
        return AutoScaleChoice::useDefault;
    }
    return AutoScaleChoice::useDefault;
}

bool pluginWindowIsScaled(const juce::String& formatName, const juce::String& identifier) {
    // Non-VST formats return false before any setting is read.
    if (!formatName.containsIgnoreCase("VST")) return false;
    switch (autoScaleChoiceIn(readText(keys::autoScalePlugins), identifier)) {
        case AutoScaleChoice::scaled: return true;
        case AutoScaleChoice::notScaled: return false;
        case AutoScaleChoice::useDefault: break;
    }
    return readBool(keys::autoScalePluginWindows);
}

} // namespace headset::shell
