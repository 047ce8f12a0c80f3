// The preset files the repository ships: complete, within the sliders'
// range, and each model's file the generic curves plus one correction
// (its "pro" row), as docs/application.md describes them.
#include "eq/EqPresetFile.h"

#include <gtest/gtest.h>

using namespace headset;

namespace {

using eq::EqPresetTable;

EqPresetTable shipped(const char* name) {
    const auto xml = juce::parseXML(juce::File(DATA_SOURCE_DIR).getChildFile("setting").getChildFile(name));
    EXPECT_NE(xml, nullptr) << name;
    EqPresetTable table;
    if (xml != nullptr) {
        EXPECT_EQ(eq::readPresets(*xml, table), "") << name;
    }
    return table;
}

TEST(ShippedPresets, CompleteInRangeAndVoicedPerModel) {
    const EqPresetTable generic = shipped("eq.xml");
    EXPECT_EQ(generic.rows[1], EqPresetTable::Row{}) << "\"pro\" is the flat reference";

    const auto& game = generic.rows[0];
    const int lows = game[0] + game[1];   // 40, 63 Hz: rumble that masks
    const int steps = game[9] + game[10]; // 2.5, 4 kHz: footsteps and voices
    EXPECT_GT(steps, 0);
    EXPECT_LT(lows, 0);

    for (const char* name : {"eqk1.xml", "eqk2.xml", "eqk3.xml", "eqk4.xml"}) {
        const EqPresetTable model = shipped(name);
        EXPECT_NE(model, generic) << name;
        const auto& correction = model.rows[1];
        for (size_t row = 0; row < EqPresetTable::rowCount; ++row) {
            for (size_t band = 0; band < EqPresetTable::bandCount; ++band) {
                EXPECT_EQ(model.rows[row][band], generic.rows[row][band] + correction[band])
                    << name << " " << EqPresetTable::rowNames[row] << " band " << band;
                EXPECT_LE(std::abs(model.rows[row][band]), 10) << name;
            }
        }
    }
}

} // namespace
