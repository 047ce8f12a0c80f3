// The 7.1 page: the backdrop (the page's size), the stage picture (440 x 330)
// and the three stage-size buttons (150 x 150).
#include "Drawing.h"
#include "Painters.h"

#include "artwork/InterfaceTypeface.h"
#include "artwork/Palette.h"

namespace headset::artwork::painters {

using drawing::Box;

namespace {

// Seven speakers around the listener, in the 7.1 layout (front left, centre,
// front right, sides, backs), as angles from straight ahead in degrees.
constexpr float kSpeakerAngles[] = {-30.0f, 0.0f, 30.0f, -95.0f, 95.0f, -145.0f, 145.0f};

// The box is built around the origin and then rotated and moved to at. Its local up axis turns to
// face the same angle that getPointOnCircumference uses, so the box points outward and its driver
// circle, set lower, faces the listener.
juce::Path speakerBox(juce::Point<float> at, float size, float angleRadians) {
    juce::Path p;
    p.addRoundedRectangle(-size * 0.5f, -size * 0.6f, size, size * 1.2f, size * 0.2f);
    p.addEllipse(-size * 0.28f, -size * 0.15f, size * 0.56f, size * 0.56f);
    p.applyTransform(juce::AffineTransform::rotation(angleRadians).translated(at));
    return p;
}

} // namespace

void surroundBackdrop(juce::Graphics& g, int w, int h) {
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    // Faint rings centred on the stage picture (page x 30-470, y 150-480).
    const juce::Point<float> centre(250.0f, 315.0f);
    g.setGradientFill(juce::ColourGradient(palette::accent.withAlpha(0.10f), centre.x, centre.y,
                                           palette::accent.withAlpha(0.0f), centre.x + 330.0f, centre.y, true));
    g.fillRect(Box(0.0f, 0.0f, fw, fh));
    for (int i = 1; i <= 4; ++i) {
        // For i 1 to 4 the radii are 110, 180, 250 and 320 px, and their alphas fall from 0.058 to
        // 0.022.
        const float r = 70.0f * static_cast<float>(i) + 40.0f;
        g.setColour(palette::accentLight.withAlpha(0.07f - 0.012f * static_cast<float>(i)));
        g.drawEllipse(centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, 1.0f);
    }
}

void surroundStage(juce::Graphics& g, int w, int h, bool enabled) {
    // The centre is lowered by 10 px. At 440 x 330 it lands at (220, 175), with a radius of 0.38 x
    // 330 = 125.4.
    const juce::Point<float> centre(static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f + 10.0f);
    const float radius = static_cast<float>(juce::jmin(w, h)) * 0.38f;

    // Floor ring.
    g.setColour(enabled ? palette::accent.withAlpha(0.5f) : palette::rim);
    g.drawEllipse(centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, 1.5f);
    if (enabled) {
        for (int i = 1; i <= 3; ++i) {
            // The inner rings lie at a quarter, a half and three quarters of the radius, with
            // alpha 0.23, 0.16 and 0.09.
            const float r = radius * (0.25f * static_cast<float>(i));
            g.setColour(palette::accentLight.withAlpha(0.30f - 0.07f * static_cast<float>(i)));
            g.drawEllipse(centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, 2.0f);
        }
    }

    // Listener with headphones, seen from above.
    const float head = radius * 0.30f;
    juce::Path listener;
    listener.addEllipse(centre.x - head * 0.5f, centre.y - head * 0.55f, head, head * 1.1f);
    juce::Path band;
    // The arc goes from -pi/2 to pi/2 through straight up, which bends the band over the head from
    // one ear to the other.
    band.addCentredArc(centre.x, centre.y, head * 0.68f, head * 0.68f, 0.0f, -juce::MathConstants<float>::halfPi,
                       juce::MathConstants<float>::halfPi, true);
    g.setColour(enabled ? palette::text : palette::dimIcon);
    g.fillPath(listener);
    g.strokePath(band, juce::PathStrokeType(head * 0.12f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    for (float side : {-1.0f, 1.0f}) {
        g.setColour(enabled ? palette::accentLight : palette::rim.brighter(0.4f));
        // Each cup is centred at plus or minus 0.68 head, the ends of the band.
        g.fillRoundedRectangle(Box(centre.x + side * head * 0.68f - head * 0.14f, centre.y - head * 0.22f, head * 0.28f,
                                   head * 0.44f),
                               head * 0.08f);
    }

    // The seven speakers; lit ones with a glow.
    for (float degrees : kSpeakerAngles) {
        const float angle = juce::degreesToRadians(degrees);
        // Angle 0 is straight up and angles grow clockwise, so negative angles fall on the left.
        // At 30 degrees and a radius of 125.4 the speaker sits 62.7 px right of the centre and
        // 108.6 px above it.
        const auto at = centre.getPointOnCircumference(radius, angle);
        const auto box = speakerBox(at, radius * 0.16f, angle);
        // The glow comes before the fill so the box covers its middle.
        if (enabled) drawing::glow(g, box, palette::accentLight, 10);
        g.setColour(enabled ? palette::accent : palette::raised.brighter(0.25f));
        g.fillPath(box);
        g.setColour(enabled ? palette::accentLight : palette::rim.brighter(0.2f));
        g.strokePath(box, juce::PathStrokeType(1.2f));
    }

    g.setColour(enabled ? palette::text : palette::dimIcon);
    g.setFont(InterfaceTypeface::font(22.0f));
    // The label is right-aligned in a box from w - 70 to w - 10.
    g.drawText("7.1", Box(static_cast<float>(w) - 70.0f, 8.0f, 60.0f, 26.0f), juce::Justification::centredRight);
}

void stageSizeButton(juce::Graphics& g, int w, int h, StageSize size, bool enabled) {
    const juce::Point<float> centre(static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f);
    // Keeping the card 14 px inside each edge leaves room for the 8 px glow.
    const Box card = Box(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)).reduced(14.0f);
    if (enabled) {
        juce::Path shape;
        shape.addRoundedRectangle(card, 16.0f);
        drawing::glow(g, shape, palette::accent.withAlpha(0.55f), 8);
        drawing::surface(g, card, 16.0f, palette::accent.withAlpha(0.35f), palette::accentDark.withAlpha(0.30f),
                         palette::accentLight);
    } else {
        drawing::surface(g, card, 16.0f, palette::raised.withAlpha(0.8f), palette::deepBackground.withAlpha(0.8f),
                         palette::rim);
    }
    // The listener as a dot, and one ring per size step.
    g.setColour(enabled ? palette::text : palette::dimIcon);
    g.fillEllipse(centre.x - 7.0f, centre.y - 7.0f, 14.0f, 14.0f);
    // The enum values 1 to 3 double as ring counts. For big the rings have radii 24, 38 and 52
    // with alpha 1, 0.8 and 0.6, all inside the 61 px half-width of a 150 px card.
    const int rings = static_cast<int>(size);
    for (int i = 1; i <= rings; ++i) {
        const float r = 10.0f + 14.0f * static_cast<float>(i);
        g.setColour((enabled ? palette::accentLight : palette::dimIcon).withAlpha(1.0f - 0.2f * static_cast<float>(i - 1)));
        g.drawEllipse(centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, 2.5f);
    }
}

} // namespace headset::artwork::painters
