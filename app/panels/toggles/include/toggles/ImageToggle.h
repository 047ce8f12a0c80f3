#pragma once
// A toggle button drawn as a picture with a caption: the picture of its
// state stretched over a fixed box at the top-left corner, then the button
// text in white inside a fixed text area. Being a juce::ToggleButton, a
// click flips the state before listeners hear of it. The pictures are
// loaded once, at construction; an invalid picture draws nothing.
#include <juce_gui_basics/juce_gui_basics.h>

namespace headset::toggles {

struct ToggleLayout {
    juce::Rectangle<int> imageBox;
    juce::Rectangle<int> textArea;
    juce::Justification justification;
    float fontHeight;
    // true: the text is squeezed onto one line (drawFittedText); false: it
    // is cut with an ellipsis when too long.
    bool fitOnOneLine;
};

class ImageToggle : public juce::ToggleButton {
public:
    ~ImageToggle() override;

    const juce::Image& onImage() const { return on_; }
    const juce::Image& offImage() const { return off_; }
    const ToggleLayout& layout() const { return layout_; }

    void paint(juce::Graphics& g) override;

protected:
    ImageToggle(juce::Image on, juce::Image off, const ToggleLayout& layout);

private:
    juce::Image on_;
    juce::Image off_;
    ToggleLayout layout_;
};

} // namespace headset::toggles
