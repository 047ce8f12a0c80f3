#pragma once
// Where an effect file may load its plug-ins from. Effect files travel
// between users, so the file a node names is outside input: it may only
// pick a plug-in inside the "vst" folder beside the executable, whatever
// path it was saved with.
//
//  - "Internal" plug-ins name no file and are left alone.
//  - "LV2" plug-ins are named by their URI, which the LV2 format looks up
//    among the plug-ins installed on the system and the bundles found in
//    "vst"; a stored text that is not a URI (or is a file: URI) is refused.
//  - Every other format names a file or bundle: only its last path
//    component is kept (after the last "/" or "\"), inside "vst"; a last
//    component that is empty, "." or ".." is refused.
#include <juce_audio_processors/juce_audio_processors.h>

namespace headset::graph {

class PluginFileRules {
public:
    // Rewrites the description's file for `vstFolder`; false when the
    // stored name is refused (the node is then left out).
    static bool confine(juce::PluginDescription& description, const juce::File& vstFolder);

    static juce::String lastPathComponent(const juce::String& path);
    // A URI with a scheme other than "file".
    static bool isPluginUri(const juce::String& text);

    // Lets the manager's LV2 format (when it has one) find the bundles in
    // `vstFolder` by URI, beside the plug-ins installed on the system.
    static void addLv2BundlesOf(juce::AudioPluginFormatManager& formats, const juce::File& vstFolder);
};

} // namespace headset::graph
