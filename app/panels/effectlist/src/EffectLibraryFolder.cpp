/*
 * Reads and changes the effect library on disk; each category or effect name passes isPlainName
 * before it is joined to the root, so every path built stays one or two levels below it.
 */
#include "panels/EffectLibraryFolder.h"

namespace headset::panels {

juce::StringArray EffectLibraryFolder::categories() const {
    juce::StringArray names;
    // Only direct subfolders count, and their names are sorted naturally, so "cat2" comes before
    // "cat10".
    for (const auto& entry : juce::RangedDirectoryIterator(root, false, "*", juce::File::findDirectories))
        names.add(entry.getFile().getFileName());
    names.sortNatural();
    return names;
}

juce::StringArray EffectLibraryFolder::effects(const juce::String& category) const {
    juce::StringArray names;
    // A refused category such as ".." yields an empty list instead of reading outside the root.
    if (!isPlainName(category))
        return names;
    for (const auto& entry : juce::RangedDirectoryIterator(root.getChildFile(category), false, "*.efx",
                                                           juce::File::findFiles))
        names.add(entry.getFile().getFileNameWithoutExtension());
    names.sortNatural();
    return names;
}

bool EffectLibraryFolder::isPlainName(const juce::String& name) {
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsAnyOf("/\\") && !name.containsChar(0);
}

bool EffectLibraryFolder::createCategory(const juce::String& name) const {
    // createDirectory also succeeds for a folder that already exists, so adding a duplicate name
    // returns true.
    return isPlainName(name) && root.getChildFile(name).createDirectory().wasOk();
}

bool EffectLibraryFolder::deleteCategory(const juce::String& name) const {
    // deleteRecursively runs only on an existing directory, so a missing category or a plain file
    // of that name gives false.
    return isPlainName(name) && root.getChildFile(name).isDirectory() && root.getChildFile(name).deleteRecursively();
}

juce::File EffectLibraryFolder::effectFile(const juce::String& category, const juce::String& effect) const {
    if (!isPlainName(category) || !isPlainName(effect))
        return {};
    return root.getChildFile(category).getChildFile(effect + ".efx");
}

bool EffectLibraryFolder::deleteEffect(const juce::String& category, const juce::String& effect) const {
    const auto file = effectFile(category, effect);
    // False both when the file is missing and when deleting it fails.
    return file.existsAsFile() && file.deleteFile();
}

} // namespace headset::panels
