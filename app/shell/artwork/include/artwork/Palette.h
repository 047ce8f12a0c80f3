#pragma once
// The colours of the interface (ARGB). The first group is fixed by the
// controls that use it; the second is the artwork's own, built around the
// same blue.
#include <juce_graphics/juce_graphics.h>

namespace headset::artwork::palette {

inline const juce::Colour background{0xFF26282B}; // main window, MainLook's scheme
inline const juce::Colour accent{0xFF0066FF};     // separators, selected states
inline const juce::Colour text{0xFFFFFFFF};       // text on dark backgrounds, window buttons
inline const juce::Colour grey{0xFF808080};       // dialog base, page wash (at alpha 0.1)
inline const juce::Colour settingsBackground{0xFF333333};
inline const juce::Colour aboutBackground{0xFF202020};
inline const juce::Colour thumbOutline{0xFF663300};

inline const juce::Colour deepBackground{0xFF16181B}; // darkest panel shade
inline const juce::Colour raised{0xFF32353A};         // raised surfaces
inline const juce::Colour rim{0xFF44484F};            // outlines of raised surfaces
inline const juce::Colour dimIcon{0xFF9AA3AE};        // icons at rest
inline const juce::Colour accentLight{0xFF4D94FF};    // highlights, glows
inline const juce::Colour accentDark{0xFF003D99};     // pressed and lower gradients

} // namespace headset::artwork::palette
