#pragma once

#include "VoiceSettings.h"

#include <span>
#include <string_view>

namespace headset::manipulator {

struct Preset {
    std::string_view name;
    VoiceSettings settings;
};

// The factory voices offered by the microphone page. Entry 0 is the neutral
// voice. Names are stable: saved states and programs refer to them.
class PresetTable {
public:
    static std::span<const Preset> all();
    static int count() { return static_cast<int>(all().size()); }
    // -1 when no preset has that name.
    static int indexOf(std::string_view name);
};

} // namespace headset::manipulator
