// Top bar: the logo (140 x 60) and the settings and help buttons (24 x 30).
#include "Drawing.h"
#include "Painters.h"

#include "artwork/InterfaceTypeface.h"
#include "artwork/Palette.h"

namespace headset::artwork::painters {

using drawing::Box;

void logo(juce::Graphics& g, int w, int h, bool lit) {
    const float fh = static_cast<float>(h);
    // The 36 x 32 mark is centred vertically near the left edge; at a height of 60 it covers y 14
    // to 46.
    const Box mark(6.0f, fh * 0.5f - 16.0f, 36.0f, 32.0f);
    const auto shape = drawing::emblem(mark);
    // The glow goes first so the filled emblem lies over it.
    if (lit) drawing::glow(g, shape, palette::accentLight, 8);
    g.setGradientFill(juce::ColourGradient(lit ? palette::text : palette::accentLight, mark.getX(), mark.getY(),
                                           palette::accent, mark.getX(), mark.getBottom(), false));
    g.fillPath(shape);

    g.setColour(lit ? palette::text : palette::text.withAlpha(0.88f));
    g.setFont(InterfaceTypeface::font(24.0f));
    // The name starts at x 48, just right of the mark, and sits above the centre line, with the
    // smaller tagline placed below it.
    g.drawText("VELOR", Box(48.0f, fh * 0.5f - 17.0f, static_cast<float>(w) - 50.0f, 24.0f),
               juce::Justification::centredLeft);
    g.setColour(lit ? palette::accentLight : palette::dimIcon);
    g.setFont(InterfaceTypeface::font(10.0f));
    g.drawText("7.1 GAMING AUDIO", Box(49.0f, fh * 0.5f + 7.0f, static_cast<float>(w) - 50.0f, 12.0f),
               juce::Justification::centredLeft);
}

namespace {

void topButton(juce::Graphics& g, int w, int h, const juce::Path& icon, bool down) {
    if (down) drawing::glowAroundStroke(g, icon, 1.6f, palette::accentLight.withAlpha(0.9f), 4);
    drawing::strokeIcon(g, icon, down ? palette::accentLight : palette::text, 1.6f);
    // The icon path has already been placed, so the size is not needed here.
    juce::ignoreUnused(w, h);
}

Box iconBox(int w, int h) {
    // The side is the shorter edge less 6. A 24 x 30 button gets an 18 px square centred at (12,
    // 15), which covers x 3 to 21 and y 6 to 24.
    const float side = static_cast<float>(juce::jmin(w, h)) - 6.0f;
    return Box(side, side).withCentre({static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f});
}

} // namespace

void settingsButton(juce::Graphics& g, int w, int h, bool down) {
    topButton(g, w, h, drawing::gearIcon(iconBox(w, h)), down);
}

void helpButton(juce::Graphics& g, int w, int h, bool down) {
    topButton(g, w, h, drawing::helpIcon(iconBox(w, h)), down);
}

} // namespace headset::artwork::painters
