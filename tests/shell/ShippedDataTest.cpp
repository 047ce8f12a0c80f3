// The data files the repository ships: every text the interface shows
// exists in both languages at its index.
#include "ScopedDataFolder.h"

#include "shell/LanguageTables.h"

#include <gtest/gtest.h>

using namespace headset;

namespace {

// Indices shown by some control; the others are kept only so that these
// line up.
const int kShownIndices[] = {3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                             30, 31, 32, 34, 35, 36, 37, 38, 39, 40, 41, 44, 46, 47, 48, 49, 50, 52, 53, 54, 55, 56, 57, 58, 59};

TEST(ShippedData, LanguageTablesHoldEveryShownText) {
    shelltest::ScopedDataFolder folders;
    const juce::File source(DATA_SOURCE_DIR);
    for (const char* name : {"setting/lang.xml", "setting/lang-set.xml"})
        folders.install(name, source.getChildFile(name).loadFileAsString());

    shell::LanguageTables tables;
    tables.load();
    EXPECT_EQ(tables.activeLanguage(), shell::LanguageTables::chinese);
    EXPECT_EQ(tables.chineseTexts().size(), 60);
    EXPECT_EQ(tables.englishTexts().size(), 60);
    for (int index : kShownIndices) {
        EXPECT_TRUE(tables.chineseTexts()[index].isNotEmpty()) << index;
        EXPECT_TRUE(tables.englishTexts()[index].isNotEmpty()) << index;
    }
    EXPECT_TRUE(tables.chineseTexts()[53].startsWith("https://"));
    EXPECT_EQ(tables.chineseTexts()[53], tables.englishTexts()[53]);
}

} // namespace
