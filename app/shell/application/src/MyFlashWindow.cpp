/*
 * The content is a member, so it is attached without ownership and detached in the destructor
 * before the member is destroyed.
 */
#include "shell/MyFlashWindow.h"

namespace headset::shell {

MyFlashWindow::MyFlashWindow() : juce::DocumentWindow({}, juce::Colour(0xFF000000), 0, true) {
    setContentNonOwned(&content, true);
    centreWithSize(FlashContent::width, FlashContent::height);
    setTitleBarHeight(0);
    setVisible(true);
}

MyFlashWindow::~MyFlashWindow() { clearContentComponent(); }

} // namespace headset::shell
