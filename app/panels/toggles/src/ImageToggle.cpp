/*
 * Keeps the two pictures and the layout each subclass passes in, and paints from them alone. The
 * toggle state picks which picture is drawn; the caption is drawn the same way in both states.
 */
#include "toggles/ImageToggle.h"

namespace headset::toggles {

ImageToggle::ImageToggle(juce::Image on, juce::Image off, const ToggleLayout& layout)
    : on_(std::move(on)), off_(std::move(off)), layout_(layout) {
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

ImageToggle::~ImageToggle() = default;

void ImageToggle::paint(juce::Graphics& g) {
    // The state is read at paint time, so the picture follows setToggleState even when no listener
    // was notified.
    const juce::Image& image = getToggleState() ? on_ : off_;
    if (image.isValid()) g.drawImage(image, layout_.imageBox.toFloat(), juce::RectanglePlacement::stretchToFit);

    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(layout_.fontHeight));
    if (layout_.fitOnOneLine)
        g.drawFittedText(getButtonText(), layout_.textArea, layout_.justification, 1);
    else
        g.drawText(getButtonText(), layout_.textArea, layout_.justification, true);
}

} // namespace headset::toggles
