#pragma once
// The splash window shown while the application starts: no title bar, black
// behind the picture, centred on the screen. It lives only while the
// component plug-ins load and the main window is built.
#include <juce_gui_basics/juce_gui_basics.h>

#include "shell/FlashContent.h"

namespace headset::shell {

class MyFlashWindow : public juce::DocumentWindow {
public:
    MyFlashWindow();
    ~MyFlashWindow() override;

private:
    FlashContent content;
};

} // namespace headset::shell
