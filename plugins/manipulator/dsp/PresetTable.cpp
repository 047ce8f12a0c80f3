/*
 * Holds the factory voices as a static array of names with VoiceSettings built by designated
 * initialisers. A field a row does not name takes the value VoiceSettings gives it by default, so
 * a row only has to state its differences. all exposes the array as a span in row order, and
 * indexOf finds a row by exact name. Row order is the preset index, and row 0 is taken as the
 * neutral voice.
 */
#include "PresetTable.h"

namespace headset::manipulator {

namespace {

// Each row names only what differs from the neutral voice; the fields must be
// listed in VoiceSettings order. Pitch and formant move together by a smaller
// formant step for gender changes (vocal tract length differs less than f0),
// and apart for the caricatures.
const Preset kPresets[] = {
    {"Neutral", {}},
    {"Male to female",
     {.pitchSemitones = 5.0f, .formantSemitones = 3.0f, .highPassHz = 90.0f, .lowShelfDb = -2.0f, .highShelfDb = 2.0f}},
    {"Female to male",
     {.pitchSemitones = -5.0f, .formantSemitones = -3.0f, .lowShelfDb = 3.0f, .highShelfDb = -1.5f}},
    {"Monster",
     {.pitchSemitones = -9.0f, .formantSemitones = -5.0f, .driveDb = 9.0f, .lowShelfDb = 4.0f, .compThresholdDb = -24.0f, .compRatio = 3.0f, .compMakeupDb = 5.0f, .reverbSize = 0.4f, .reverbMix = 0.15f}},
    {"Cartoon",
     {.pitchSemitones = 9.0f, .formantSemitones = 6.0f, .highPassHz = 150.0f, .highShelfDb = 2.0f}},
    {"Telephone",
     {.driveDb = 6.0f, .highPassHz = 300.0f, .lowPassHz = 3400.0f, .compThresholdDb = -30.0f, .compRatio = 4.0f, .compMakeupDb = 8.0f}},
    {"Radio",
     {.driveDb = 8.0f, .highPassHz = 200.0f, .lowPassHz = 5000.0f, .highShelfDb = 3.0f, .compThresholdDb = -26.0f, .compRatio = 3.0f, .compMakeupDb = 6.0f}},
    {"Alien",
     {.pitchSemitones = 2.0f, .ringFrequencyHz = 320.0f, .ringMix = 0.6f, .echoTimeMs = 90.0f, .echoFeedback = 0.35f, .echoMix = 0.2f, .reverbMix = 0.12f}},
    {"Deep magnetic",
     {.pitchSemitones = -3.0f, .formantSemitones = -2.0f, .lowShelfDb = 4.0f, .highShelfDb = 2.0f, .compThresholdDb = -24.0f, .compRatio = 2.5f, .compMakeupDb = 4.0f, .reverbSize = 0.45f, .reverbMix = 0.12f}},
    {"Shouting compressor",
     {.driveDb = 4.0f, .highPassHz = 100.0f, .highShelfDb = 3.0f, .compThresholdDb = -36.0f, .compRatio = 8.0f, .compAttackMs = 2.0f, .compReleaseMs = 80.0f, .compMakeupDb = 14.0f, .echoTimeMs = 120.0f, .echoFeedback = 0.2f, .echoMix = 0.15f}},
    {"Younger",
     {.pitchSemitones = 2.0f, .formantSemitones = 1.5f, .highPassHz = 90.0f, .highShelfDb = 2.0f}},
    {"Singing reverb",
     {.compThresholdDb = -20.0f, .compRatio = 2.0f, .compMakeupDb = 3.0f, .reverbSize = 0.8f, .reverbDamping = 0.4f, .reverbMix = 0.35f}},
    {"Singing echo",
     {.compThresholdDb = -20.0f, .compRatio = 2.0f, .compMakeupDb = 3.0f, .echoTimeMs = 320.0f, .echoFeedback = 0.35f, .echoMix = 0.3f, .reverbSize = 0.6f, .reverbMix = 0.12f}},
};

} // namespace

// The span covers the whole array, so count() equals the number of rows.
std::span<const Preset> PresetTable::all() {
    return kPresets;
}

int PresetTable::indexOf(std::string_view name) {
    // The comparison is exact and case-sensitive, and the first match wins. A renamed row no
    // longer matches names saved earlier.
    for (int i = 0; i < count(); ++i)
        if (kPresets[i].name == name)
            return i;
    return -1;
}

} // namespace headset::manipulator
