/*
 * Maps the host's parameters onto VoiceSettings float fields through a static table of member
 * pointers, and converts between the host's 0..1 normalised value and real units with either a
 * linear or a logarithmic map. The row position is the parameter index. get ignores an index out
 * of range and returns 0, set ignores it and clamps any finite value into the row's range, and
 * isValid checks a whole settings object against every row.
 */
#include "ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace headset::manipulator {

namespace {

using S = VoiceSettings;

// Every skewed row has a minimum above zero, which the logarithmic map needs: a zero minimum would
// divide by zero in toNormalised and pin fromNormalised to zero.
const ParameterInfo kParameters[] = {
    {"pitch", "Pitch", "st", -12.0f, 12.0f, 0.0f, false, &S::pitchSemitones},
    {"formant", "Formant", "st", -12.0f, 12.0f, 0.0f, false, &S::formantSemitones},
    {"drive", "Drive", "dB", 0.0f, 24.0f, 0.0f, false, &S::driveDb},
    {"highPass", "High-pass", "Hz", 20.0f, 2000.0f, 20.0f, true, &S::highPassHz},
    {"lowPass", "Low-pass", "Hz", 1000.0f, 20000.0f, 20000.0f, true, &S::lowPassHz},
    {"lowShelf", "Low shelf", "dB", -12.0f, 12.0f, 0.0f, false, &S::lowShelfDb},
    {"highShelf", "High shelf", "dB", -12.0f, 12.0f, 0.0f, false, &S::highShelfDb},
    {"ringFreq", "Ring frequency", "Hz", 20.0f, 2000.0f, 100.0f, true, &S::ringFrequencyHz},
    {"ringMix", "Ring mix", "", 0.0f, 1.0f, 0.0f, false, &S::ringMix},
    {"compThreshold", "Compressor threshold", "dB", -60.0f, 0.0f, 0.0f, false, &S::compThresholdDb},
    {"compRatio", "Compressor ratio", ":1", 1.0f, 20.0f, 1.0f, true, &S::compRatio},
    {"compAttack", "Compressor attack", "ms", 0.1f, 100.0f, 5.0f, true, &S::compAttackMs},
    {"compRelease", "Compressor release", "ms", 10.0f, 1000.0f, 120.0f, true, &S::compReleaseMs},
    {"compMakeup", "Compressor make-up", "dB", 0.0f, 24.0f, 0.0f, false, &S::compMakeupDb},
    {"echoTime", "Echo time", "ms", 20.0f, 1000.0f, 250.0f, true, &S::echoTimeMs},
    {"echoFeedback", "Echo feedback", "", 0.0f, 0.9f, 0.3f, false, &S::echoFeedback},
    {"echoMix", "Echo mix", "", 0.0f, 1.0f, 0.0f, false, &S::echoMix},
    {"reverbSize", "Reverb size", "", 0.0f, 1.0f, 0.5f, false, &S::reverbSize},
    {"reverbDamping", "Reverb damping", "", 0.0f, 1.0f, 0.5f, false, &S::reverbDamping},
    {"reverbMix", "Reverb mix", "", 0.0f, 1.0f, 0.0f, false, &S::reverbMix},
    {"outputGain", "Output gain", "dB", -24.0f, 12.0f, 0.0f, false, &S::outputGainDb},
};

// The check only counts rows against the number of floats VoiceSettings can hold, so it relies on
// every field being a float and does not catch two rows pointing at the same field.
static_assert(sizeof(kParameters) / sizeof(kParameters[0]) == sizeof(VoiceSettings) / sizeof(float),
              "every VoiceSettings field needs a parameter entry");

} // namespace

float ParameterInfo::clamp(float value) const {
    return std::clamp(value, minimum, maximum);
}

float ParameterInfo::toNormalised(float value) const {
    const float v = clamp(value);
    // Example, High-pass 20..2000 Hz at 200 Hz: log(10) / log(100) = 0.5, so the lower decade
    // takes half the travel.
    if (skewed)
        return std::log(v / minimum) / std::log(maximum / minimum);
    // Example, Pitch -12..12 st at 6 st: 18 / 24 = 0.75.
    return (v - minimum) / (maximum - minimum);
}

float ParameterInfo::fromNormalised(float normalised) const {
    // A NaN or infinite input maps to 0, the parameter's minimum.
    const float n = std::isfinite(normalised) ? std::clamp(normalised, 0.0f, 1.0f) : 0.0f;
    const float v = skewed ? minimum * std::pow(maximum / minimum, n) : minimum + n * (maximum - minimum);
    // The clamp catches a pow result that rounding pushes just past the maximum; for example,
    // High-pass at 0.5 gives 20 * 100^0.5 = 200 Hz.
    return clamp(v);
}

std::span<const ParameterInfo> ParameterTable::all() {
    return kParameters;
}

// Linear search over the table; the first row with an exactly equal id wins.
int ParameterTable::indexOf(std::string_view id) {
    for (int i = 0; i < count(); ++i)
        if (kParameters[i].id == id)
            return i;
    return -1;
}

float ParameterTable::get(const VoiceSettings& settings, int index) {
    if (index < 0 || index >= count())
        return 0.0f;
    return settings.*(kParameters[index].field);
}

void ParameterTable::set(VoiceSettings& settings, int index, float value) {
    if (index < 0 || index >= count() || !std::isfinite(value))
        return;
    settings.*(kParameters[index].field) = kParameters[index].clamp(value);
}

bool ParameterTable::isValid(const VoiceSettings& settings) {
    for (const ParameterInfo& p : kParameters) {
        const float v = settings.*(p.field);
        // A NaN fails the isfinite test; a plain range comparison would let it pass, because
        // comparisons with NaN are false.
        if (!std::isfinite(v) || v < p.minimum || v > p.maximum)
            return false;
    }
    return true;
}

} // namespace headset::manipulator
