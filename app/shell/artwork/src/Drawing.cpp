/*
 * Builds the shared vector shapes and finishes that the painters combine. The line icons place
 * every point as a fraction of the box width s and centre it in the box, so they expect a square
 * box, while the emblem scales width and height separately to fill any box. The finishes paint
 * straight into the caller's Graphics: surface fills a vertical gradient and then strokes its rim,
 * and glow casts an unshifted shadow, so callers draw a glow before the shape it surrounds.
 * glowAroundStroke first turns a line icon into the outline of its stroke.
 */
#include "Drawing.h"

namespace headset::artwork::drawing {

void surface(juce::Graphics& g, Box box, float corner, juce::Colour top, juce::Colour bottom, juce::Colour rimColour) {
    g.setGradientFill(juce::ColourGradient(top, box.getX(), box.getY(), bottom, box.getX(), box.getBottom(), false));
    g.fillRoundedRectangle(box, corner);
    g.setColour(rimColour);
    // The rim is inset half a pixel so the whole one-pixel line falls inside box: for a box
    // starting at x 2 the stroke is centred on 2.5 and covers 2 to 3.
    g.drawRoundedRectangle(box.reduced(0.5f), corner, 1.0f);
}

void glow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius) {
    // An empty offset keeps the shadow centred on the path, and radius sets how far the blur
    // spreads.
    juce::DropShadow(colour, radius, {}).drawForPath(g, path);
}

void glowAroundStroke(juce::Graphics& g, const juce::Path& icon, float thickness, juce::Colour colour, int radius) {
    // The stroke is turned into a filled outline with the same curved joints and rounded caps that
    // strokeIcon uses, so the glow follows the drawn line; a shadow of the open icon path would be
    // cast from its filled interior instead.
    juce::Path outline;
    juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath(outline, icon);
    glow(g, outline, colour, radius);
}

void wash(juce::Graphics& g, Box box, juce::Colour colour) {
    // The end colour is the same colour at alpha 0, so the fade changes only opacity and does not
    // drift toward another hue.
    g.setGradientFill(juce::ColourGradient(colour, box.getX(), box.getY(), colour.withAlpha(0.0f), box.getX(),
                                           box.getBottom(), false));
    g.fillRect(box);
}

juce::Path speakerIcon(Box b) {
    // Only the width sets the scale, so in a taller box the icon keeps its size and is placed from
    // the top and the vertical centre.
    const float s = b.getWidth();
    juce::Path p;
    // Cone: a small box and a flared front.
    p.startNewSubPath(b.getX() + 0.10f * s, b.getY() + 0.38f * s);
    p.lineTo(b.getX() + 0.28f * s, b.getY() + 0.38f * s);
    p.lineTo(b.getX() + 0.50f * s, b.getY() + 0.18f * s);
    p.lineTo(b.getX() + 0.50f * s, b.getY() + 0.82f * s);
    p.lineTo(b.getX() + 0.28f * s, b.getY() + 0.62f * s);
    p.lineTo(b.getX() + 0.10f * s, b.getY() + 0.62f * s);
    p.closeSubPath();
    // Two sound waves.
    const juce::Point<float> centre(b.getX() + 0.50f * s, b.getCentreY());
    // Both arcs are centred on the cone's front edge and run from 0.22 pi to 0.78 pi, measured
    // clockwise from straight up, so they open to the right. In a 52 px box their radii are 9.4
    // and 17.7 px, and the true flag starts each arc as its own subpath.
    for (float r : {0.18f, 0.34f}) {
        p.addCentredArc(centre.x, centre.y, r * s, r * s, 0.0f, juce::MathConstants<float>::pi * 0.22f,
                        juce::MathConstants<float>::pi * 0.78f, true);
    }
    return p;
}

juce::Path equaliserIcon(Box b) {
    const float s = b.getWidth();
    juce::Path p;
    const float knobs[] = {0.62f, 0.32f, 0.52f};
    for (int i = 0; i < 3; ++i) {
        // The sliders sit at 0.22, 0.50 and 0.78 of s, which places them evenly about the centre.
        const float x = b.getX() + (0.22f + 0.28f * static_cast<float>(i)) * s;
        p.startNewSubPath(x, b.getY() + 0.12f * s);
        p.lineTo(x, b.getY() + 0.88f * s);
        p.addEllipse(x - 0.08f * s, b.getY() + knobs[i] * s - 0.08f * s, 0.16f * s, 0.16f * s);
    }
    return p;
}

juce::Path surroundIcon(Box b) {
    const float s = b.getWidth();
    const auto c = b.getCentre();
    juce::Path p;
    // A listener's head seen from above, and seven sources around it.
    p.addEllipse(c.x - 0.13f * s, c.y - 0.13f * s, 0.26f * s, 0.26f * s);
    for (int i = 0; i < 7; ++i) {
        // Angle 0 is straight up and angles grow clockwise, so the seven sources are 2 pi / 7
        // apart and the first one sits above the head.
        const float angle = juce::MathConstants<float>::twoPi * static_cast<float>(i) / 7.0f;
        const auto at = c.getPointOnCircumference(0.38f * s, angle);
        p.addEllipse(at.x - 0.05f * s, at.y - 0.05f * s, 0.10f * s, 0.10f * s);
    }
    return p;
}

juce::Path microphoneIcon(Box b) {
    const float s = b.getWidth();
    juce::Path p;
    p.addRoundedRectangle(b.getX() + 0.36f * s, b.getY() + 0.08f * s, 0.28f * s, 0.48f * s, 0.14f * s);
    // The arc runs from the 3 o'clock position through 6 to 9, which is the lower half. With
    // centre 0.44 and radius 0.24 its bottom lies at 0.68, exactly where the stand line starts.
    p.addCentredArc(b.getCentreX(), b.getY() + 0.44f * s, 0.24f * s, 0.24f * s, 0.0f,
                    juce::MathConstants<float>::halfPi, juce::MathConstants<float>::pi * 1.5f, true);
    p.startNewSubPath(b.getCentreX(), b.getY() + 0.68f * s);
    p.lineTo(b.getCentreX(), b.getY() + 0.88f * s);
    p.startNewSubPath(b.getX() + 0.34f * s, b.getY() + 0.90f * s);
    p.lineTo(b.getX() + 0.66f * s, b.getY() + 0.90f * s);
    return p;
}

juce::Path gearIcon(Box b) {
    const float s = b.getWidth();
    const auto c = b.getCentre();
    juce::Path p;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const float angle = juce::MathConstants<float>::twoPi * static_cast<float>(i) / (teeth * 2.0f);
        // Even steps lie on the outer radius (tooth tops) and odd steps on the inner one (gaps).
        // Each step adds two corners 0.32 rad apart, and since the steps are 2 pi / 16, about 0.39
        // rad, apart, the slanted flanks between them span only about 0.07 rad.
        const float r = (i % 2 == 0 ? 0.46f : 0.34f) * s;
        const auto a = c.getPointOnCircumference(r, angle - 0.16f);
        const auto z = c.getPointOnCircumference(r, angle + 0.16f);
        if (i == 0)
            p.startNewSubPath(a);
        else
            p.lineTo(a);
        p.lineTo(z);
    }
    p.closeSubPath();
    // The hub circle is a separate subpath, so a stroke draws it as a second outline inside the
    // teeth.
    p.addEllipse(c.x - 0.14f * s, c.y - 0.14f * s, 0.28f * s, 0.28f * s);
    return p;
}

juce::Path helpIcon(Box b) {
    const float s = b.getWidth();
    const auto c = b.getCentre();
    juce::Path p;
    p.addEllipse(b.reduced(0.06f * s));
    // The arc sweeps clockwise from just left of straight up to 0.75 pi, which is lower right, and
    // the following lineTo carries on from its end down to the stem.
    p.addCentredArc(c.x, c.y - 0.10f * s, 0.15f * s, 0.15f * s, 0.0f, -juce::MathConstants<float>::halfPi * 1.1f,
                    juce::MathConstants<float>::pi * 0.75f, true);
    p.lineTo(c.x, c.y + 0.12f * s);
    p.addEllipse(c.x - 0.035f * s, c.y + 0.22f * s, 0.07f * s, 0.07f * s);
    return p;
}

juce::Path emblem(Box b) {
    const float w = b.getWidth();
    const float h = b.getHeight();
    juce::Path p;
    // Left blade, longer; right blade, shorter and set back: a V in motion.
    p.startNewSubPath(b.getX(), b.getY());
    p.lineTo(b.getX() + 0.30f * w, b.getY());
    p.lineTo(b.getX() + 0.56f * w, b.getY() + 0.70f * h);
    p.lineTo(b.getX() + 0.44f * w, b.getBottom());
    p.closeSubPath();
    p.startNewSubPath(b.getX() + 0.62f * w, b.getY() + 0.18f * h);
    p.lineTo(b.getRight(), b.getY() + 0.18f * h);
    p.lineTo(b.getX() + 0.66f * w, b.getY() + 0.80f * h);
    p.lineTo(b.getX() + 0.56f * w, b.getY() + 0.52f * h);
    p.closeSubPath();
    return p;
}

void strokeIcon(juce::Graphics& g, const juce::Path& icon, juce::Colour colour, float thickness) {
    g.setColour(colour);
    g.strokePath(icon, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace headset::artwork::drawing
