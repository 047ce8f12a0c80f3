#pragma once
// The settings window: a modal dialog without a title bar of its own (its
// content draws title and close cross) around one SetWin.
#include <juce_gui_basics/juce_gui_basics.h>

namespace headset::dialogs {

class SetWin;

class SetDlg : public juce::DocumentWindow {
public:
    // owner: the main window, told of language changes.
    explicit SetDlg(juce::Component* owner);
    ~SetDlg() override;

    // Alt+F4 or a close request of the system.
    void closeButtonPressed() override;

    SetWin& content();

    // Opens the dialog centred on the screen, runs it modally and returns
    // the loop's result (1 when closed).
    static int run(juce::Component* owner);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SetDlg)
};

} // namespace headset::dialogs
