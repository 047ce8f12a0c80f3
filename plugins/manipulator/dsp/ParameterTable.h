#pragma once

#include "VoiceSettings.h"

#include <span>
#include <string_view>

namespace headset::manipulator {

// One host parameter: a field of VoiceSettings with its range. Hosts see the
// normalised value 0..1; `skewed` ranges (frequencies, times) map it
// logarithmically so that the useful low end gets most of the travel.
struct ParameterInfo {
    std::string_view id;   // stable key, never changes once released
    std::string_view name; // shown to people
    std::string_view unit;
    float minimum;
    float maximum;
    float defaultValue;
    bool skewed;
    float VoiceSettings::*field;

    float clamp(float value) const;
    float toNormalised(float value) const;
    float fromNormalised(float normalised) const;
};

// The parameter list, in VoiceSettings field order.
class ParameterTable {
public:
    static std::span<const ParameterInfo> all();
    static int count() { return static_cast<int>(all().size()); }
    // -1 when no parameter has that id.
    static int indexOf(std::string_view id);

    static float get(const VoiceSettings& settings, int index);
    // Stores the value clamped to the parameter's range; a non-finite value
    // is ignored.
    static void set(VoiceSettings& settings, int index, float value);
    // True when every field is finite and inside its range.
    static bool isValid(const VoiceSettings& settings);
};

} // namespace headset::manipulator
