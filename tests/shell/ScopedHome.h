#pragma once
// A temporary home folder for one test: JUCE resolves "~" through $HOME, so
// the settings store's user file lands inside it.
#include <juce_core/juce_core.h>

namespace headset::shelltest {

class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();

    juce::File folder() const { return folder_; }
    // Where the settings store keeps the user file under this home.
    juce::File settingsFile() const { return folder_.getChildFile(".VELOR71/VELOR71.settings"); }

private:
    juce::File folder_;
    juce::String previous_;
};

} // namespace headset::shelltest
