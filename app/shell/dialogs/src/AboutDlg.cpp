/*
 * Wraps one AboutContent in a DocumentWindow that uses the system's title bar. run() builds the
 * dialog on the stack, centres and shows it, then blocks in the modal loop until the close button
 * ends it with 1.
 */
#include "dialogs/AboutDlg.h"

#include "dialogs/AboutContent.h"
#include "shell/Language.h"

namespace headset::dialogs {
namespace {
}

AboutDlg::AboutDlg()
    : juce::DocumentWindow(shell::languageString(shell::TextId::AboutTitle),
                           juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
                           juce::DocumentWindow::closeButton, true) {
    setUsingNativeTitleBar(true);
    // The window owns and deletes the content. True makes the window follow the content's size.
    setContentOwned(new AboutContent(), true);
}

AboutDlg::~AboutDlg() = default;

void AboutDlg::closeButtonPressed() { exitModalState(1); }

// The cast holds because the constructor always sets an AboutContent.
AboutContent& AboutDlg::content() { return *static_cast<AboutContent*>(getContentComponent()); }

int AboutDlg::run() {
    AboutDlg dialog;
    dialog.centreWithSize(AboutContent::width, AboutContent::height);
    dialog.setVisible(true);
    return dialog.runModalLoop();
}

} // namespace headset::dialogs
