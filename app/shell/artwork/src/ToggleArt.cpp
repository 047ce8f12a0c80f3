// The image toggles: preset buttons (76 x 36), switches (60 x 26), effect
// buttons (111 x 61) and the engine switch (100 x 40). Texts are drawn by the
// toggles over these pictures, so the pictures carry none.
#include "Drawing.h"
#include "Painters.h"

#include "artwork/Palette.h"

namespace headset::artwork::painters {

using drawing::Box;

namespace {

// The full image as a float box.
Box whole(int w, int h) { return Box(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)); }

// A pill-shaped switch: track, and a knob at the end the state points to.
void pillSwitch(juce::Graphics& g, Box track, bool on, bool withPowerMark) {
    // A corner radius of half the height rounds the ends into semicircles.
    const float r = track.getHeight() * 0.5f;
    if (on) {
        juce::Path shape;
        shape.addRoundedRectangle(track, r);
        drawing::glow(g, shape, palette::accent.withAlpha(0.7f), 6);
        drawing::surface(g, track, r, palette::accentLight, palette::accent, palette::accentLight.brighter(0.3f));
    } else {
        drawing::surface(g, track, r, palette::deepBackground, palette::raised, palette::rim);
    }
    const float d = track.getHeight() - 6.0f;
    // The knob is 6 px smaller than the track's height and sits 3 px inside it. For switchButton's
    // 54 x 22 track at x 3 the knob is 16 px, at x 38 when on and x 6 when off.
    const float x = on ? track.getRight() - 3.0f - d : track.getX() + 3.0f;
    const Box knob(x, track.getY() + 3.0f, d, d);
    g.setGradientFill(juce::ColourGradient(juce::Colours::white, knob.getX(), knob.getY(), juce::Colour(0xFFC9CED6),
                                           knob.getX(), knob.getBottom(), false));
    g.fillEllipse(knob);
    if (withPowerMark) {
        const Box mark = knob.reduced(d * 0.28f);
        juce::Path power;
        power.addCentredArc(mark.getCentreX(), mark.getCentreY(), mark.getWidth() * 0.5f, mark.getHeight() * 0.5f, 0.0f,
                            0.6f, juce::MathConstants<float>::twoPi - 0.6f, true);
        // The arc leaves a 0.6 rad gap on each side of straight up, and this line comes down
        // through that gap from just above the mark to its centre.
        power.startNewSubPath(mark.getCentreX(), mark.getY() - 1.0f);
        power.lineTo(mark.getCentreX(), mark.getCentreY());
        drawing::strokeIcon(g, power, on ? palette::accent : palette::dimIcon.darker(0.4f), 2.0f);
    }
}

} // namespace

void presetButton(juce::Graphics& g, int w, int h, bool on) {
    const Box box = whole(w, h).reduced(2.0f);
    if (on) {
        juce::Path shape;
        shape.addRoundedRectangle(box, 6.0f);
        // The glow goes first so the button face covers its centre.
        drawing::glow(g, shape, palette::accent.withAlpha(0.6f), 5);
        drawing::surface(g, box, 6.0f, palette::accentLight, palette::accentDark, palette::accentLight.brighter(0.2f));
    } else {
        drawing::surface(g, box, 6.0f, palette::raised.brighter(0.1f), palette::raised.darker(0.3f), palette::rim);
    }
}

void switchButton(juce::Graphics& g, int w, int h, bool on) { pillSwitch(g, whole(w, h).reduced(3.0f, 2.0f), on, false); }

void effectButton(juce::Graphics& g, int w, int h, bool on) {
    const Box box = whole(w, h).reduced(4.0f);
    if (on) {
        juce::Path shape;
        shape.addRoundedRectangle(box, 10.0f);
        drawing::glow(g, shape, palette::accent.withAlpha(0.75f), 6);
        drawing::surface(g, box, 10.0f, palette::accent.withAlpha(0.95f), palette::accentDark, palette::accentLight);
    } else {
        drawing::surface(g, box, 10.0f, palette::raised, palette::deepBackground.withAlpha(0.9f), palette::rim);
        g.setColour(palette::text.withAlpha(0.06f));
        // A faint highlight over the upper 45 %, with a corner of 9 so it stays inside the card's
        // corner of 10.
        g.fillRoundedRectangle(box.withHeight(box.getHeight() * 0.45f).reduced(1.0f), 9.0f);
    }
}

// The 100 x 40 image reduced by (6, 4) gives an 88 x 32 track and a 26 px knob, which sits at x 65
// when on and x 9 when off.
void engineSwitch(juce::Graphics& g, int w, int h, bool on) { pillSwitch(g, whole(w, h).reduced(6.0f, 4.0f), on, true); }

} // namespace headset::artwork::painters
