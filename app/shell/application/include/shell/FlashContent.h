#pragma once
// What the start-up splash shows: "imgs/icon/init-dlg.jpg" centred in
// 300 x 100 pixels (blank when the file is missing).
#include <juce_gui_basics/juce_gui_basics.h>

namespace headset::shell {

class FlashContent : public juce::Component {
public:
    static constexpr int width = 300;
    static constexpr int height = 100;

    FlashContent();
    void resized() override;

private:
    juce::ImageComponent picture;
};

} // namespace headset::shell
