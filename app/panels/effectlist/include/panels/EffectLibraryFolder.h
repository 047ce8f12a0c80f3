#pragma once
// The effect library on disk: the folder "effect" beside the executable,
// one subfolder per category, one ".efx" file per effect. An effect's name
// everywhere is "category/effect" (the file name up to its last dot).
#include <juce_core/juce_core.h>

namespace headset::panels {

class EffectLibraryFolder {
public:
    explicit EffectLibraryFolder(juce::File folder) : root(std::move(folder)) {}

    const juce::File& folder() const { return root; }
    // Subfolder names, sorted; empty when the folder is missing.
    juce::StringArray categories() const;
    // Effect names of a category (files "*.efx" only, not recursive), sorted.
    juce::StringArray effects(const juce::String& category) const;

    // A category or effect name is one path component: not empty, no "/" or
    // "\", not "." or "..". Anything else is refused (false).
    static bool isPlainName(const juce::String& name);
    bool createCategory(const juce::String& name) const;
    bool deleteCategory(const juce::String& name) const;
    bool deleteEffect(const juce::String& category, const juce::String& effect) const;
    juce::File effectFile(const juce::String& category, const juce::String& effect) const;

private:
    juce::File root;
};

} // namespace headset::panels
