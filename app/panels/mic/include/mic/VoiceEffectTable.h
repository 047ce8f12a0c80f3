#pragma once
// The thirteen voice effects of the microphone page, one row per toggle:
// the plain voice (type 0), six singing effects (type 1) and six voice
// changes (type 2). The effect name is what the page announces and what
// the effect library's file is called ("effect/<name>.efx"). Rows without
// bounds are never placed on screen but still restore from the settings.
#include <span>

#include <juce_graphics/juce_graphics.h>

#include "shell/TextId.h"

namespace headset::mic {

struct VoiceEffect {
    int type;                    // 0 plain, 1 singing, 2 voice change
    int index;                   // within the type; 0 for the plain voice
    const char* name;            // UTF-8, "category/effect"
    shell::TextId text;          // the button's text
    juce::Rectangle<int> bounds; // on the page; empty: not shown
};

std::span<const VoiceEffect> voiceEffects();

// The row of the plain voice.
inline constexpr int kPlainVoiceRow = 0;

// The row of (type, index), or -1 when there is none: only type 0, and
// types 1 and 2 with an index 0..5, name an effect.
int rowOf(int type, int index);

} // namespace headset::mic
