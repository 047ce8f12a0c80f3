#pragma once
// A fresh application data folder for one test: an "installed" folder and a
// per-user overlay inside a temporary folder, made the application's data
// folder until the end of the scope.
#include <juce_core/juce_core.h>

namespace headset::shelltest {

class ScopedDataFolder {
public:
    ScopedDataFolder();
    ~ScopedDataFolder();

    juce::File installed() const { return root_.getChildFile("installed"); }
    juce::File perUser() const { return root_.getChildFile("user"); }

    // Writes text (UTF-8) to a file of the installed folder.
    void install(const juce::String& relativePath, const juce::String& text) const;
    void install(const juce::String& relativePath, const char* utf8) const {
        install(relativePath, juce::String::fromUTF8(utf8));
    }

private:
    juce::File root_;
};

} // namespace headset::shelltest
