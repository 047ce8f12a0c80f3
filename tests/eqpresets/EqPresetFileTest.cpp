// Reading equaliser preset files: names in any case, band texts read from
// their start, and damaged files that never leave a half-read preset.
#include "eq/EqPresetFile.h"
#include "platform/DataFolder.h"
#include "protocol/ProductIds.h"

#include <gtest/gtest.h>

using namespace headset;

namespace {

using eq::EqPresetTable;

// A preset element with the given band texts.
juce::String preset(const char* name, std::initializer_list<const char*> bands) {
    // Band texts go in unescaped, so a text such as "7<i>5</i>" becomes nested markup inside its
    // <b>.
    juce::String xml = juce::String("<") + name + ">";
    for (const char* b : bands) xml << "<b>" << b << "</b>";
    return xml + "</" + name + ">";
}

juce::String fifteen(const char* value) {
    juce::String xml;
    for (int i = 0; i < 15; ++i) xml << "<b>" << value << "</b>";
    return xml;
}

// A <presets> document with every row name the table knows, written in the case rowNames holds,
// each holding fifteen copies of value.
juce::String allSix(const char* value) {
    juce::String xml = "<presets>";
    for (const auto name : EqPresetTable::rowNames) {
        const juce::String n(name.data(), name.size());
        xml << "<" << n << ">" << fifteen(value) << "</" << n << ">";
    }
    return xml + "</presets>";
}

// Every band of every row is set to value; the tests compare single rows or the whole table
// against it.
EqPresetTable filledWith(int32_t value) {
    EqPresetTable table;
    for (auto& row : table.rows) row.fill(value);
    return table;
}

TEST(EqPresetFile, BandTextsAndNames) {
    const juce::String document =
        "<anything>"
        "<other>ignored</other>" +
        preset("GAME", {"15", " -3dB", "+2", "x", "", "7<i>5</i>", "-12", "4.9", "0", "1", "2", "3", "4", "5", "6", "99"}) + preset("game", {"1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1"}) + "<Pro>" + fifteen("2") + "</Pro><primary>" + fifteen("-1") + "</primary><rock>" + fifteen("3") + "</rock><popular>" + fifteen("4") + "</popular><bass>1 <b>2</b><b>3</b>" + fifteen("5") + "</bass></anything>";
    const auto xml = juce::parseXML(document);
    ASSERT_NE(xml, nullptr);
    EqPresetTable table;
    // An empty return means no problems. Row 0 traced: " -3dB" gives -3 (leading space skipped,
    // trailing text dropped), "x" and "" give 0, "7<i>5</i>" joins to 75, "4.9" gives 4, and the
    // sixteenth child 99 is ignored. The later "game" loses to the first match.
    EXPECT_EQ(eq::readPresets(*xml, table), "");

    EXPECT_EQ(table.rows[0], (EqPresetTable::Row{15, -3, 2, 0, 0, 75, -12, 4, 0, 1, 2, 3, 4, 5, 6}))
        << "first match in any case; sub-texts joined; no range check; the 16th child ignored";
    EXPECT_EQ(table.rows[1], filledWith(2).rows[1]);
    // The bare "1 " before the first <b> is read as band 0, then come 2 and 3, and only twelve of
    // the fifteen 5s still fit.
    EXPECT_EQ(table.rows[5], (EqPresetTable::Row{1, 2, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}))
        << "bare text inside a preset counts as a child";
}

// Every row starts at -6 and becomes 4 only when its element is present with all fifteen bands.
// Renaming <pro> or dropping one of bass's bands leaves that row at -6, and problems is empty
// exactly when all six rows were replaced.
TEST(EqPresetFile, DamagedRowsKeepWhatTheyHeld) {
    const struct {
        const char* what;
        juce::String document;
        std::array<bool, 6> replaced;
    } cases[] = {
        {"complete", allSix("4"), {true, true, true, true, true, true}},
        {"no pro", allSix("4").replace("<pro>", "<pro2>").replace("</pro>", "</pro2>"), {true, false, true, true, true, true}},
        {"bass with 14 bands", allSix("4").replace("<bass><b>4</b>", "<bass>"), {true, true, true, true, true, false}},
        {"no presets", "<presets/>", {false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        const auto xml = juce::parseXML(c.document);
        ASSERT_NE(xml, nullptr) << c.what;
        EqPresetTable table = filledWith(-6);
        const juce::String problems = eq::readPresets(*xml, table);
        bool all = true;
        for (size_t row = 0; row < 6; ++row) {
            EXPECT_EQ(table.rows[row], filledWith(c.replaced[row] ? 4 : -6).rows[row]) << c.what << " row " << row;
            all = all && c.replaced[row];
        }
        EXPECT_EQ(problems.isEmpty(), all) << c.what << ": " << problems;
    }
}

// eq.xml is complete, eqk1.xml breaks off after two opening tags, and eqk4.xml does not exist.
// Each failing load must name its file first and leave the table as the good load filled it.
TEST(EqPresetFile, MissingOrMalformedFilesChangeNothing) {
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("eq-presets", "");
    root.getChildFile("setting").createDirectory();
    root.getChildFile("setting/eq.xml").replaceWithText(allSix("3"));
    root.getChildFile("setting/eqk1.xml").replaceWithText("<presets><game>");
    platform::DataFolder::setApplication(
        platform::DataFolder(root.getFullPathName().toStdString(), "/nonexistent/user-overlay"));

    EqPresetTable table;
    EXPECT_EQ(eq::loadPresetFile("setting/eq.xml", table), "");
    EXPECT_EQ(table, filledWith(3));
    for (const char* broken : {"setting/eqk1.xml", "setting/eqk4.xml"}) {
        const juce::String problem = eq::loadPresetFile(broken, table);
        EXPECT_TRUE(problem.startsWith(broken)) << problem;
        EXPECT_EQ(table, filledWith(3)) << broken;
    }

    // Restores the data folder, so later tests do not look in the deleted temporary root.
    platform::DataFolder::resetApplication();
    root.deleteRecursively();
}

// Only the maker's vendor id picks a model file, and the three K2 products share one. Any other
// product, any other vendor, zero ids, and a vendor id with a bit set above the low 16 all get
// eq.xml, so the vendor is compared whole rather than masked.
TEST(EqPresetFile, FileChosenByVendorThenProduct) {
    using namespace protocol;
    const struct {
        uint32_t vendor;
        uint32_t product;
        const char* file;
    } cases[] = {
        {kMakerVendorId, kProductK1, "setting/eqk1.xml"},
        {kMakerVendorId, kProductK2, "setting/eqk2.xml"},
        {kMakerVendorId, kProductK2b, "setting/eqk2.xml"},
        {kMakerVendorId, kProductK2c, "setting/eqk2.xml"},
        {kMakerVendorId, kProductK3, "setting/eqk3.xml"},
        {kMakerVendorId, kProductK4, "setting/eqk4.xml"},
        {kMakerVendorId, 0x1234, "setting/eq.xml"},
        {0x5E11, kProductK1, "setting/eq.xml"},
        {0, 0, "setting/eq.xml"},
        {kMakerVendorId | 0x10000u, kProductK3, "setting/eq.xml"},
    };
    for (const auto& c : cases) EXPECT_EQ(eq::presetFileFor(c.vendor, c.product), c.file) << c.vendor << "/" << c.product;
}

} // namespace
