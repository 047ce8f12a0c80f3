// The four page buttons of the navigation column, 120 x 130: an icon in the
// upper part; the caption is drawn by the panel near the bottom (y 100-120).
#include "Drawing.h"
#include "Painters.h"

#include "artwork/Palette.h"

namespace headset::artwork::painters {

using drawing::Box;

namespace {

// Maps each page to its line icon.
juce::Path iconPath(PageIcon icon, Box box) {
    switch (icon) {
        case PageIcon::volume: return drawing::speakerIcon(box);
        case PageIcon::equaliser: return drawing::equaliserIcon(box);
        case PageIcon::surround: return drawing::surroundIcon(box);
        case PageIcon::microphone: return drawing::microphoneIcon(box);
    }
    // Only an out-of-range enum value reaches this line; its empty path draws nothing.
    return {};
}

} // namespace

void pageButton(juce::Graphics& g, int w, int h, PageIcon icon, ButtonState state) {
    const Box all(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
    const Box card = all.reduced(6.0f, 6.0f);
    // The normal state draws no card, only the dim icon.
    if (state == ButtonState::over)
        drawing::surface(g, card, 10.0f, palette::raised.withAlpha(0.9f), palette::raised.withAlpha(0.5f),
                         palette::rim.withAlpha(0.7f));
    if (state == ButtonState::down) {
        drawing::surface(g, card, 10.0f, palette::accent.withAlpha(0.42f), palette::accentDark.withAlpha(0.20f),
                         palette::accent.withAlpha(0.8f));
        g.setColour(palette::accentLight);
        // The bar sits 4 px left of the card and is inset 18 px at each end. At a height of 130
        // the card spans y 6 to 124, so the bar runs from y 24 for 82 px.
        g.fillRoundedRectangle(Box(card.getX() - 4.0f, card.getY() + 18.0f, 3.0f, card.getHeight() - 36.0f), 1.5f);
    }

    // The icon is 52 px square and centred horizontally; at a width of 120 it covers x 34 to 86
    // and y 22 to 74, above the caption band.
    const Box iconBox(all.getCentreX() - 26.0f, 22.0f, 52.0f, 52.0f);
    const auto path = iconPath(icon, iconBox);
    const juce::Colour colour = state == ButtonState::normal ? palette::dimIcon : palette::text;
    // The glow is drawn first so the stroke lies over it.
    if (state == ButtonState::down) drawing::glowAroundStroke(g, path, 3.0f, palette::accentLight.withAlpha(0.9f), 8);
    drawing::strokeIcon(g, path, colour, 3.0f);
}

} // namespace headset::artwork::painters
