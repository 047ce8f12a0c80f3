#pragma once
// Shapes and finishes shared by the artwork: surfaces, glows and the line
// icons, each drawn into a given box so one icon serves every size.
#include <juce_graphics/juce_graphics.h>

namespace headset::artwork::drawing {

using Box = juce::Rectangle<float>;

// A rounded surface with a vertical gradient and a one-pixel rim.
void surface(juce::Graphics& g, Box box, float corner, juce::Colour top, juce::Colour bottom, juce::Colour rimColour);
// A soft glow around path: the shadow of the path without an offset.
void glow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius);
// A glow around the stroke of a line icon (not its filled shapes).
void glowAroundStroke(juce::Graphics& g, const juce::Path& icon, float thickness, juce::Colour colour, int radius);
// A vertical wash from colour (top) to transparent (bottom).
void wash(juce::Graphics& g, Box box, juce::Colour colour);

// Line icons in a square box, stroked with thickness relative to the box.
juce::Path speakerIcon(Box box);
juce::Path equaliserIcon(Box box);
juce::Path surroundIcon(Box box);
juce::Path microphoneIcon(Box box);
juce::Path gearIcon(Box box);
juce::Path helpIcon(Box box);
// The product's emblem: a V of two blades, filled.
juce::Path emblem(Box box);

void strokeIcon(juce::Graphics& g, const juce::Path& icon, juce::Colour colour, float thickness);

} // namespace headset::artwork::drawing
