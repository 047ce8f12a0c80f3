/*
 * Rules for where a graph file's plug-ins may be loaded from. confine leaves built-in plug-ins
 * alone, accepts an LV2 plug-in only by a URI that is not a file URI, and rewrites any other
 * plug-in's path to the file of the same name inside the VST folder. addLv2BundlesOf points the
 * LV2 format at that folder.
 */
#include "graph/PluginFileRules.h"

namespace headset::graph {

juce::String PluginFileRules::lastPathComponent(const juce::String& path) {
    const int slash = juce::jmax(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
    // Example: "C:\fx/Reverb.vst3" gives "Reverb.vst3". With no separator, slash is -1 and the
    // whole text is kept; a path ending in a separator gives an empty string, which confine
    // refuses.
    return path.substring(slash + 1);
}

bool PluginFileRules::isPluginUri(const juce::String& text) {
    // scheme ":" rest, with the scheme as RFC 3986 has it.
    const int colon = text.indexOfChar(':');
    // There must be at least one scheme character before the colon and something after it, so ":x"
    // and "x:" both fail.
    if (colon < 1 || colon + 1 >= text.length())
        return false;
    const auto scheme = text.substring(0, colon);
    if (!juce::CharacterFunctions::isLetter(scheme[0]) || !scheme.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-."))
        return false;
    // A "file" scheme, in any letter case, is refused.
    return !scheme.equalsIgnoreCase("file");
}

bool PluginFileRules::confine(juce::PluginDescription& description, const juce::File& vstFolder) {
    if (description.pluginFormatName == "Internal")
        return true;
    if (description.pluginFormatName == "LV2")
        return isPluginUri(description.fileOrIdentifier);
    const auto name = lastPathComponent(description.fileOrIdentifier);
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    // Example: "/somewhere/else/Comp.vst3" becomes <vstFolder>/Comp.vst3. Only the last component
    // survives, so no directory part of the stored path is used.
    description.fileOrIdentifier = vstFolder.getChildFile(name).getFullPathName();
    return true;
}

void PluginFileRules::addLv2BundlesOf(juce::AudioPluginFormatManager& formats, const juce::File& vstFolder) {
    if (!vstFolder.isDirectory())
        return;
    // Only the LV2 format is asked to search, and it searches only the folder itself, without
    // recursion.
    for (auto* format : formats.getFormats())
        if (format->getName() == "LV2")
            format->searchPathsForPlugins(juce::FileSearchPath(vstFolder.getFullPathName()), false, false);
}

} // namespace headset::graph
