#pragma once

#include "components/ComponentSlot.h"

#include <juce_core/juce_core.h>

namespace headset::wrappers {

// The processors' names: how the graph, its effect files and the plug-in
// menus know them. UTF-8 source text.
inline juce::String denoiseAName() { return juce::String::fromUTF8("降噪A"); }
inline juce::String denoiseBName() { return juce::String::fromUTF8("降噪B"); }
inline juce::String denoiseCName() { return juce::String::fromUTF8("降噪C"); }
inline juce::String denoiseDName() { return juce::String::fromUTF8("降噪D"); }
// The name of the de-noise processor of a de-noise slot; empty for others.
inline juce::String denoiseName(components::ComponentSlot slot) {
    switch (slot) {
        case components::ComponentSlot::denoise1: return denoiseAName();
        case components::ComponentSlot::denoise2: return denoiseBName();
        case components::ComponentSlot::denoise3: return denoiseCName();
        case components::ComponentSlot::denoise4: return denoiseDName();
        default: return {};
    }
}
inline juce::String voiceChangerName() { return juce::String::fromUTF8("另类变声"); }

// The de-noise editors' labels.
inline juce::String thresholdLabelText() { return juce::String::fromUTF8("阈值:"); }
inline juce::String strengthLabelText() { return juce::String::fromUTF8("强度:"); }
inline juce::String denoiseHintText() {
    return juce::String::fromUTF8("(数值越大,降噪效果越好,但是音质损失也越大)");
}

} // namespace headset::wrappers
