#pragma once
// A hyperlink whose address comes from a data file: a click hands it to the
// desktop's opener as one argument, and only http and https addresses are
// opened (JUCE's own link passes the address through a shell command line).
#include <juce_gui_basics/juce_gui_basics.h>

namespace headset::dialogs {

class WebLink : public juce::HyperlinkButton {
public:
    using juce::HyperlinkButton::HyperlinkButton;

    // The last address a click refused or could not open, for a developer:
    // empty when the last click opened its address.
    const juce::String& lastError() const { return lastError_; }

protected:
    void clicked() override;

private:
    juce::String lastError_;
};

} // namespace headset::dialogs
