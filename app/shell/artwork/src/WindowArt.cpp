// Window-sized pictures: the splash, the main background, the settings
// dialog and the tray icon.
#include "Drawing.h"
#include "Painters.h"

#include "artwork/InterfaceTypeface.h"
#include "artwork/Palette.h"

namespace headset::artwork::painters {

using drawing::Box;

// Paints the splash in layers, each fill drawn over the last: a vertical base gradient, a radial
// accent sweep, the glowing emblem, two lines of text and a bottom bar. Positions and sizes are
// fixed pixel values, so only the base fills and the bottom bar follow w and h.
void splash(juce::Graphics& g, int w, int h) {
    const Box all(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
    g.setGradientFill(juce::ColourGradient(palette::raised, 0.0f, 0.0f, palette::deepBackground, 0.0f,
                                           static_cast<float>(h), false));
    g.fillRect(all);
    // A blue sweep behind the emblem.
    g.setGradientFill(juce::ColourGradient(palette::accent.withAlpha(0.35f), 60.0f, all.getCentreY(),
                                           palette::accent.withAlpha(0.0f), 170.0f, all.getCentreY(), true));
    g.fillRect(all);

    const Box mark(28.0f, 26.0f, 56.0f, 48.0f);
    const auto shape = drawing::emblem(mark);
    // The glow is drawn before the solid fill so the emblem itself covers the glow's inner part.
    drawing::glow(g, shape, palette::accentLight.withAlpha(0.8f), 10);
    g.setGradientFill(juce::ColourGradient(palette::accentLight, mark.getX(), mark.getY(), palette::accent,
                                           mark.getX(), mark.getBottom(), false));
    g.fillPath(shape);

    g.setColour(palette::text);
    g.setFont(InterfaceTypeface::font(30.0f));
    g.drawText("VELOR", Box(100.0f, 22.0f, 190.0f, 34.0f), juce::Justification::centredLeft);
    g.setColour(palette::dimIcon);
    g.setFont(InterfaceTypeface::font(14.0f));
    g.drawText("7.1 GAMING AUDIO", Box(102.0f, 56.0f, 190.0f, 18.0f), juce::Justification::centredLeft);

    g.setColour(palette::accent);
    // A 3-pixel accent strip along the bottom edge, across the full width.
    g.fillRect(Box(0.0f, static_cast<float>(h) - 3.0f, static_cast<float>(w), 3.0f));
}

// Every size is a multiple of unit, so the picture scales with the requested size. For example,
// 30×30 gives unit 1 and 60×60 gives unit 2; a non-square size uses the shorter side.
void trayIcon(juce::Graphics& g, int w, int h) {
    // Drawn on a 30-unit grid, so the desktop's larger icons are the tray
    // icon scaled up.
    const float unit = static_cast<float>(juce::jmin(w, h)) / 30.0f;
    const Box all(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
    g.setGradientFill(juce::ColourGradient(palette::raised, 0.0f, 0.0f, palette::deepBackground, 0.0f,
                                           static_cast<float>(h), false));
    g.fillRoundedRectangle(all.reduced(unit), 6.0f * unit);
    g.setColour(palette::accent);
    // The outline is inset 1.5 units and is one unit thick, so it covers 1.0 to 2.0 units from the
    // edge. It starts exactly where the 1-unit-inset fill starts.
    g.drawRoundedRectangle(all.reduced(1.5f * unit), 6.0f * unit, unit);
    // The emblem box is inset 6 units left and right and 7 top and bottom; at 30×30 this leaves
    // 18×16.
    const Box mark = all.reduced(6.0f * unit, 7.0f * unit);
    g.setGradientFill(juce::ColourGradient(palette::accentLight, mark.getX(), mark.getY(), palette::accent,
                                           mark.getX(), mark.getBottom(), false));
    g.fillPath(drawing::emblem(mark));
}

// Layout: an 80-pixel top bar, a 130-pixel navigation column below it, a 1-pixel rim at x 130, and
// the working area from x 131.
void mainBackground(juce::Graphics& g, int w, int h) {
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    g.fillAll(palette::background);
    // Top bar: a darker strip with a hairline of the accent under it.
    g.setGradientFill(juce::ColourGradient(palette::deepBackground, 0.0f, 0.0f, palette::background, 0.0f, 80.0f, false));
    g.fillRect(Box(0.0f, 0.0f, fw, 80.0f));
    // The hairline at y 79 is drawn in two halves. The left half fades in from transparent at x 0
    // to full accent at the centre, and the right half fades back out, so the line is brightest in
    // the middle.
    g.setGradientFill(juce::ColourGradient(palette::accent.withAlpha(0.0f), 0.0f, 80.0f, palette::accent, fw * 0.5f,
                                           80.0f, false));
    g.fillRect(Box(0.0f, 79.0f, fw * 0.5f, 1.0f));
    g.setGradientFill(juce::ColourGradient(palette::accent, fw * 0.5f, 80.0f, palette::accent.withAlpha(0.0f), fw,
                                           80.0f, false));
    g.fillRect(Box(fw * 0.5f, 79.0f, fw * 0.5f, 1.0f));
    // Navigation column: a shade darker, with a soft edge.
    g.setColour(palette::deepBackground.withAlpha(0.45f));
    g.fillRect(Box(0.0f, 80.0f, 130.0f, fh - 80.0f));
    g.setColour(palette::rim.withAlpha(0.6f));
    g.fillRect(Box(130.0f, 80.0f, 1.0f, fh - 80.0f));
    // A faint glow in the working area's upper right.
    g.setGradientFill(juce::ColourGradient(palette::accent.withAlpha(0.08f), fw - 100.0f, 80.0f,
                                           palette::accent.withAlpha(0.0f), fw - 760.0f, 620.0f, true));
    // The fill starts at x 131, so the rim line at x 130 is not painted over.
    g.fillRect(Box(131.0f, 80.0f, fw - 131.0f, fh - 80.0f));
}

void settingsBackground(juce::Graphics& g, int w, int h) {
    const float fw = static_cast<float>(w);
    g.setGradientFill(juce::ColourGradient(palette::settingsBackground.brighter(0.08f), 0.0f, 0.0f,
                                           palette::settingsBackground.darker(0.3f), 0.0f, static_cast<float>(h), false));
    g.fillAll();
    g.setColour(palette::deepBackground.withAlpha(0.6f));
    // A darker 30-pixel header band, with the accent line directly under it at y 30.
    g.fillRect(Box(0.0f, 0.0f, fw, 30.0f));
    g.setColour(palette::accent);
    g.fillRect(Box(0.0f, 30.0f, fw, 1.0f));
}

void settingsIcon(juce::Graphics& g, int w, int h) {
    const Box box(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
    // The 1.5-pixel inset leaves a margin for the 1.6-pixel stroke.
    drawing::strokeIcon(g, drawing::gearIcon(box.reduced(1.5f)), palette::accentLight, 1.6f);
}

} // namespace headset::artwork::painters
