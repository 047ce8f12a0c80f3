/*
 * Wraps one SetWin in a DocumentWindow whose title bar has zero height, so SetWin draws its own
 * title and cross. run() builds, centres and shows the dialog, then blocks in the modal loop until
 * something calls exitModalState(1).
 */
#include "dialogs/SetDlg.h"

#include "dialogs/SetWin.h"
#include "shell/Language.h"

namespace headset::dialogs {
namespace {
}

SetDlg::SetDlg(juce::Component* owner)
    : juce::DocumentWindow(shell::languageString(shell::TextId::SettingsTitle),
                           juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
                           juce::DocumentWindow::closeButton, true) {
    // Zero height hides the frame's title and its close button. Closing then comes from SetWin's
    // cross or a system request.
    setTitleBarHeight(0);
    setContentOwned(new SetWin(owner), true);
}

SetDlg::~SetDlg() = default;

void SetDlg::closeButtonPressed() { exitModalState(1); }

SetWin& SetDlg::content() { return *static_cast<SetWin*>(getContentComponent()); }

int SetDlg::run(juce::Component* owner) {
    SetDlg dialog(owner);
    dialog.centreWithSize(SetWin::width, SetWin::height);
    dialog.setVisible(true);
    return dialog.runModalLoop();
}

} // namespace headset::dialogs
