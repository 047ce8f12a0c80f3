/*
 * Checks the parameter and preset tables as plain data, with no audio. Each parameter id must be
 * unique and found again by indexOf, and its default must equal the value read from a
 * default-constructed VoiceSettings. The normalised mapping must be strictly increasing, reach
 * both ends and invert itself, while set clamps values and drops non-finite ones. Every preset
 * needs a unique name of at most 63 bytes and settings that pass isValid.
 */
#include "ParameterTable.h"
#include "PresetTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace headset::manipulator {
namespace {

TEST(ParameterTable, IdsAreUniqueAndDefaultsMatchTheNeutralVoice) {
    std::set<std::string_view> ids;
    const VoiceSettings neutral;
    for (int i = 0; i < ParameterTable::count(); ++i) {
        const ParameterInfo& p = ParameterTable::all()[static_cast<std::size_t>(i)];
        // insert reports false in .second for an id already seen, so a duplicate fails here with
        // that id in the message.
        EXPECT_TRUE(ids.insert(p.id).second) << p.id;
        EXPECT_EQ(ParameterTable::indexOf(p.id), i);
        EXPECT_LT(p.minimum, p.maximum) << p.id;
        // A default-constructed VoiceSettings is taken as the neutral voice, so each parameter's
        // default must read back from it exactly through get.
        EXPECT_EQ(ParameterTable::get(neutral, i), p.defaultValue) << p.id;
    }
    EXPECT_EQ(ParameterTable::indexOf("no such parameter"), -1);
}

// Normalised values are what hosts automate: the mapping must be monotonic,
// hit both ends and invert itself.
TEST(ParameterTable, NormalisedMappingInvertsAndCoversTheRange) {
    for (const ParameterInfo& p : ParameterTable::all()) {
        SCOPED_TRACE(std::string(p.id));
        EXPECT_FLOAT_EQ(p.fromNormalised(0.0f), p.minimum);
        EXPECT_FLOAT_EQ(p.fromNormalised(1.0f), p.maximum);
        // Starting at minus infinity lets the first point pass, so only the 20 later points test
        // strict growth.
        float previous = -std::numeric_limits<float>::infinity();
        for (int step = 0; step <= 20; ++step) {
            const float n = static_cast<float>(step) / 20.0f;
            const float v = p.fromNormalised(n);
            EXPECT_GT(v, previous);
            previous = v;
            EXPECT_NEAR(p.toNormalised(v), n, 1e-5f);
        }
        // A NaN in the normalised domain must land on the minimum rather than spread into the
        // value.
        EXPECT_EQ(p.fromNormalised(std::nanf("")), p.minimum);
        EXPECT_FLOAT_EQ(p.toNormalised(p.maximum * 10.0f + 1.0f), 1.0f);
    }
}

TEST(ParameterTable, SetClampsAndIgnoresNonFinite) {
    VoiceSettings s;
    const int pitch = ParameterTable::indexOf("pitch");
    // 40 lies above the pitch range, so 12 is stored. The NaN and minus infinity that follow must
    // leave 12 in place; a clamp would have moved it to an end.
    ParameterTable::set(s, pitch, 40.0f);
    EXPECT_EQ(s.pitchSemitones, 12.0f);
    ParameterTable::set(s, pitch, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(s.pitchSemitones, 12.0f);
    ParameterTable::set(s, pitch, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(s.pitchSemitones, 12.0f);
    // count() is one past the last valid index.
    ParameterTable::set(s, ParameterTable::count(), 1.0f); // unknown index: no effect, no crash
    EXPECT_TRUE(ParameterTable::isValid(s));
    // isValid checks the stored fields against their ranges, so a value written without set is
    // still caught.
    s.echoFeedback = 0.95f; // past its 0.9 limit
    EXPECT_FALSE(ParameterTable::isValid(s));
}

TEST(PresetTable, NamesAreUniqueAndEverySettingIsInRange) {
    std::set<std::string_view> names;
    for (const Preset& preset : PresetTable::all()) {
        EXPECT_TRUE(names.insert(preset.name).second) << preset.name;
        EXPECT_TRUE(ParameterTable::isValid(preset.settings)) << preset.name;
        EXPECT_LE(preset.name.size(), 63u);
    }
    // Index 0 is the neutral preset, and indexOf compares names case-sensitively, so lowercase
    // "telephone" is not found.
    EXPECT_EQ(PresetTable::all()[0].name, "Neutral");
    EXPECT_GE(PresetTable::indexOf("Telephone"), 1);
    EXPECT_EQ(PresetTable::indexOf("telephone"), -1);
}

} // namespace
} // namespace headset::manipulator
