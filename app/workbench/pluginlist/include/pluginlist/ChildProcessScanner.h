#pragma once
// Looks into one plug-in file in a child process, as well-known hosts do:
// a plug-in that crashes or hangs while it is loaded takes only the child
// down, and the file is then reported as not scannable (the list puts it on
// its blacklist); so does one that runs past kTimeoutMs (it is killed). A
// scanner that cannot be started or a scan thread asked to stop (the child
// is killed at once) blacklists nothing. The child is the
// "plugin-scanner" program beside the executable; it prints the
// descriptions it found as XML and an end marker.
#include <juce_audio_processors/juce_audio_processors.h>

namespace headset::pluginlist {

class ChildProcessScanner final : public juce::KnownPluginList::CustomScanner {
public:
    static constexpr int kTimeoutMs = 30000;
    static constexpr const char* kEndMarker = "<!-- scan complete -->";

    explicit ChildProcessScanner(juce::File scannerExecutable) : scanner(std::move(scannerExecutable)) {}

    bool findPluginTypesFor(juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                            const juce::String& fileOrIdentifier) override;

    // The child's side: scans and prints; returns the process exit code.
    // For "LV2" the file is a bundle folder: the child lists the plug-ins
    // that this bundle adds to the ones installed on the system (a bundle
    // repeating an installed plug-in's URI adds nothing; the installed one
    // is used).
    static int runChild(const juce::String& formatName, const juce::String& fileOrIdentifier);

private:
    juce::File scanner;
};

} // namespace headset::pluginlist
