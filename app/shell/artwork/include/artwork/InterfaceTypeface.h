#pragma once
// The typeface of the interface: one face with Chinese and Latin glyphs.
// JUCE on Linux neither falls back to another face for a missing glyph nor
// lists TrueType collections, so the face is read from its file into memory
// and handed to JUCE directly.
#include <juce_graphics/juce_graphics.h>

namespace headset::artwork {

class InterfaceTypeface {
public:
    // Files tried in order; the first that loads wins.
    static juce::StringArray candidateFiles();

    // The face, loaded once for the run; nullptr when no candidate loads
    // (Latin text then uses JUCE's default face, Chinese draws as boxes).
    static juce::Typeface::Ptr get();

    // A font of this face at height, for drawing without a look-and-feel.
    static juce::Font font(float height);
};

} // namespace headset::artwork
