#pragma once
// The about window: a modal dialog with the system's own title bar around
// one AboutContent.
#include <juce_gui_basics/juce_gui_basics.h>

namespace headset::dialogs {

class AboutContent;

class AboutDlg : public juce::DocumentWindow {
public:
    AboutDlg();
    ~AboutDlg() override;

    void closeButtonPressed() override;

    AboutContent& content();

    // Opens the dialog centred on the screen, runs it modally and returns
    // the loop's result (1 when closed).
    static int run();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutDlg)
};

} // namespace headset::dialogs
