// The settings store: where the file lives, its format, the program's reading
// rules, when it is written, and what happens to a damaged file.
#include "ScopedHome.h"

#include "shell/AppSettings.h"
#include "shell/SettingsKeys.h"
#include "shell/SettingsStore.h"

#include <gtest/gtest.h>

using namespace headset;

namespace {

using shelltest::ScopedHome;

// Each test runs with JUCE started and a private home, so the user settings file starts absent.
class SettingsStoreTest : public ::testing::Test {
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    ScopedHome home;

    // The user file as the framework wrote it: key -> "val" attribute.
    std::map<juce::String, juce::String> fileValues() const {
        // Reads the file straight from disk rather than through the store. An absent or unparsable
        // file gives an empty map, so tests see only what was actually saved.
        std::map<juce::String, juce::String> values;
        const auto xml = juce::parseXML(home.settingsFile());
        if (xml == nullptr) return values;
        EXPECT_TRUE(xml->hasTagName("PROPERTIES"));
        for (const auto* e : xml->getChildWithTagNameIterator("VALUE"))
            values[e->getStringAttribute("name")] = e->getStringAttribute("val");
        return values;
    }
};

TEST_F(SettingsStoreTest, SwitchesAndValuesLandInTheUserFileAsText) {
    shell::SettingsStore store;
    // The free functions reach the settings through the store this test owns.
    EXPECT_EQ(&shell::appSettings(), &store.properties());

    shell::writeSwitch(shell::keys::eqSwitch, false);
    shell::writeSwitch(shell::keys::surroundSwitch, true);
    shell::writeInt(shell::keys::surroundType, 3);
    shell::writeText(shell::keys::diyEqName[0], juce::String::fromUTF8("我的"));
    // Nothing reaches disk before this save; after it, the file holds exactly the four keys
    // written.
    ASSERT_TRUE(shell::saveSettingsIfNeeded());

    const auto values = fileValues();
    EXPECT_EQ(values.size(), 4u);
    ASSERT_EQ(values.count("eq switch"), 1u) << "switching off keeps the key with an empty value";
    EXPECT_EQ(values.at("eq switch"), "");
    EXPECT_EQ(values.at("v71 switch"), "1");
    EXPECT_EQ(values.at("v71 type"), "3");
    EXPECT_EQ(values.at("diyRename1"), juce::String::fromUTF8("我的"));
}

// Stored text mapped to what each reader returns. readInt takes the leading integer, so "57.0"
// gives 57 and "abc" gives 0. An absent key reads as -1 while empty text reads as 0. readBool is
// true for any non-zero result, including -1.
TEST_F(SettingsStoreTest, ReadingRules) {
    shell::SettingsStore store;
    const struct {
        const char* stored; // nullptr: key absent
        int asInt;
        bool asBool;
    } cases[] = {
        {nullptr, -1, false},
        {"", 0, false},
        {"1", 1, true},
        {"0", 0, false},
        {"2", 2, true},
        {"57.0", 57, true},
        {"abc", 0, false},
        {"-1", -1, true},
    };
    for (const auto& c : cases) {
        // Removing the key, rather than storing empty text, is what gives the absent case its -1.
        if (c.stored == nullptr)
            shell::removeSetting("probe");
        else
            shell::writeText("probe", c.stored);
        const char* shown = c.stored ? c.stored : "(absent)";
        EXPECT_EQ(shell::readInt("probe"), c.asInt) << shown;
        EXPECT_EQ(shell::readBool("probe"), c.asBool) << shown;
        EXPECT_EQ(shell::readText("probe"), c.stored ? juce::String(c.stored) : juce::String()) << shown;
    }
}

// Lookup uses the exact key text, so a different letter case reads as absent and gives -1.
TEST_F(SettingsStoreTest, KeysAreCaseSensitive) {
    shell::SettingsStore store;
    shell::writeInt("v71 type", 1);
    EXPECT_EQ(shell::readInt("V71 Type"), -1);
}

// The store's destruction saves pending writes, and a second store reads them back. A switch
// written false reads as 0 because it is stored as empty text; a never-written key still gives -1.
TEST_F(SettingsStoreTest, DeletingTheStoreWritesPendingChangesAndANewStoreReadsThem) {
    {
        shell::SettingsStore store;
        shell::writeSwitch(shell::keys::encSwitch, false);
        shell::writeInt(shell::keys::micType, 2);
        // The writes are still pending here, before the store goes away.
        EXPECT_TRUE(store.properties().getUserSettings()->needsToBeSaved());
    }
    EXPECT_TRUE(home.settingsFile().existsAsFile());
    shell::SettingsStore again;
    EXPECT_EQ(shell::readInt(shell::keys::encSwitch), 0);
    EXPECT_EQ(shell::readInt(shell::keys::micType), 2);
    EXPECT_EQ(shell::readInt(shell::keys::micIndex), -1);
}

// Writing the text already held does not mark the settings as changed. writeInt 1 and writeText
// "1" both match what writeSwitch true stored, but switching off changes the text.
TEST_F(SettingsStoreTest, WritingTheStoredTextAgainStartsNoSave) {
    shell::SettingsStore store;
    shell::writeSwitch(shell::keys::eqSwitch, true);
    ASSERT_TRUE(shell::saveSettingsIfNeeded());
    shell::writeInt(shell::keys::eqSwitch, 1);
    shell::writeText(shell::keys::eqSwitch, "1");
    EXPECT_FALSE(shell::userSettings().needsToBeSaved());
    shell::writeSwitch(shell::keys::eqSwitch, false);
    EXPECT_TRUE(shell::userSettings().needsToBeSaved());
}

// removeSetting deletes the key from the saved file instead of storing empty text; reading it
// afterwards gives empty text.
TEST_F(SettingsStoreTest, ClearingASlotNameRemovesItsKey) {
    shell::SettingsStore store;
    shell::writeText(shell::keys::diyEqName[1], "night");
    ASSERT_TRUE(shell::saveSettingsIfNeeded());
    shell::removeSetting(shell::keys::diyEqName[1]);
    ASSERT_TRUE(shell::saveSettingsIfNeeded());
    EXPECT_EQ(fileValues().count("diyRename2"), 0u);
    EXPECT_EQ(shell::readText(shell::keys::diyEqName[1]), "");
}

TEST_F(SettingsStoreTest, ADamagedFileGivesDefaultsAndIsKeptAside) {
    // Cut off mid-element so the text does not parse as XML.
    const juce::String damaged = "<PROPERTIES><VALUE name=\"eq switch\" val=\"1\"/><VALUE name=";
    home.settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE(home.settingsFile().replaceWithText(damaged));

    shell::SettingsStore store;
    // The partly readable "eq switch" value is not taken; the store starts with no values.
    EXPECT_EQ(shell::readInt(shell::keys::eqSwitch), -1);
    shell::writeInt(shell::keys::surroundType, 1);
    ASSERT_TRUE(shell::saveSettingsIfNeeded());

    // The next save replaces the damaged file with only the keys written since.
    EXPECT_EQ(fileValues(), (std::map<juce::String, juce::String>{{"v71 type", "1"}}));
    // The original bytes survive unchanged in a copy beside the settings file.
    ASSERT_TRUE(store.damagedFileCopy().existsAsFile());
    EXPECT_EQ(store.damagedFileCopy().getFileName(), "VELOR71.settings.damaged");
    EXPECT_EQ(store.damagedFileCopy().loadFileAsString(), damaged);
}

// A file the store itself wrote parses, so no copy is set aside and its value is read back.
TEST_F(SettingsStoreTest, AValidFileStaysInPlace) {
    {
        shell::SettingsStore store;
        shell::writeInt(shell::keys::surroundType, 2);
    }
    shell::SettingsStore store;
    EXPECT_FALSE(store.damagedFileCopy().exists());
    EXPECT_EQ(shell::readInt(shell::keys::surroundType), 2);
}

// After the last store is gone, reads still answer and writes are accepted. saveSettingsIfNeeded
// then returns false, and the file keeps only what the earlier store saved.
TEST_F(SettingsStoreTest, OutsideTheStoresLifetimeReadsWorkAndWritesAreNotSaved) {
    {
        shell::SettingsStore store;
        shell::writeInt(shell::keys::surroundType, 3);
    }
    EXPECT_EQ(shell::SettingsStore::current(), nullptr);
    EXPECT_EQ(shell::readInt(shell::keys::micIndex), -1);
    shell::writeInt(shell::keys::micIndex, 4);
    EXPECT_FALSE(shell::saveSettingsIfNeeded());
    EXPECT_EQ(fileValues(), (std::map<juce::String, juce::String>{{"v71 type", "3"}}));
}

} // namespace
