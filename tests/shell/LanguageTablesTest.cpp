// The language tables: reading both lists and the chosen language, the
// rewrite of the choice file, and damaged or missing files.
#include "ScopedDataFolder.h"

#include "shell/Language.h"
#include "shell/LanguageTables.h"

#include <gtest/gtest.h>

using namespace headset;

namespace {

using shelltest::ScopedDataFolder;

// List tags are matched regardless of case, and the root's name does not matter. Each child node
// gives one entry: an element gives its sub-text with nested tags and blanks kept, bare text
// counts as its own entry, and an empty element gives "". Only the first english list is used.
const char* const kTexts = R"(<?xml version="1.0" encoding="UTF-8"?>
<anything>
  <Chinese><a>零</a><b>一</b><c>二<i>!</i></c></Chinese>
  <english><x>zero</x><y> one </y>two bare<z/></english>
  <english><x>second english list is ignored</x></english>
</anything>
)";

juce::String choiceFile(const juce::String& inside) {
    return "<?xml version=\"1.0\"?>\n<setting>" + inside + "</setting>\n";
}

class LanguageTablesTest : public ::testing::Test {
protected:
    ScopedDataFolder folders;
    shell::LanguageTables tables;

    // The language choice is always written to the per-user folder, never to the installed one.
    juce::File writtenChoice() const { return folders.perUser().getChildFile("setting/lang-set.xml"); }
};

TEST_F(LanguageTablesTest, ListsComeFromTheChildrenInOrder) {
    folders.install("setting/lang.xml", kTexts);
    tables.load();
    juce::StringArray chinese;
    for (const char* text : {"零", "一", "二!"}) chinese.add(juce::String::fromUTF8(text));
    EXPECT_EQ(tables.chineseTexts(), chinese);
    EXPECT_EQ(tables.englishTexts(), juce::StringArray({"zero", " one ", "two bare", ""}));
}

TEST_F(LanguageTablesTest, ChosenLanguageSelectsTheList) {
    folders.install("setting/lang.xml", kTexts);
    const struct {
        const char* choice; // nullptr: no file
        int active;
        const char* text1;
    } cases[] = {
        {"<default>2</default>", 2, " one "},
        {"<DEFAULT> 2</DEFAULT>", 2, " one "},
        {"<default>+2x</default>", 2, " one "},
        {"<default>1</default>", 1, "一"},
        {"<default>0</default>", 0, "一"},
        {"<default>7</default>", 7, "一"},
        {"<default></default>", 0, "一"},
        {"<other>2</other>", 1, "一"},
        {"<default>2", 1, "一"}, // not well-formed
        {nullptr, 1, "一"},
    };
    for (const auto& c : cases) {
        // The installed choice file is removed each round so the no-file case really has no file.
        // load does not write, so no per-user copy builds up between rounds.
        folders.installed().getChildFile("setting/lang-set.xml").deleteFile();
        if (c.choice != nullptr) folders.install("setting/lang-set.xml", choiceFile(c.choice));
        tables.load();
        const char* shown = c.choice ? c.choice : "(no file)";
        EXPECT_EQ(tables.activeLanguage(), c.active) << shown;
        EXPECT_EQ(tables.text(1), juce::String::fromUTF8(c.text1)) << shown;
    }
}

TEST_F(LanguageTablesTest, IndicesOutsideTheListGiveEmptyTexts) {
    folders.install("setting/lang.xml", kTexts);
    folders.install("setting/lang-set.xml", choiceFile("<default>2</default>"));
    tables.load();
    // The english list has entries 0 to 3, and entry 3 is the empty <z/>. Indices 4, -1 and 1000
    // fall outside the list and also give "".
    EXPECT_EQ(tables.text(3), "");
    EXPECT_EQ(tables.text(4), "");
    EXPECT_EQ(tables.text(-1), "");
    EXPECT_EQ(tables.text(1000), "");
}

TEST_F(LanguageTablesTest, MissingOrDamagedTextsGiveEmptyLists) {
    // An empty file, an unclosed document and one with no lists all leave both lists empty.
    for (const char* texts : {"", "<texts><chinese><a>x</a>", "<texts><other/></texts>"}) {
        folders.installed().getChildFile("setting/lang.xml").deleteFile();
        if (*texts != '\0') folders.install("setting/lang.xml", texts);
        tables.load();
        EXPECT_TRUE(tables.chineseTexts().isEmpty()) << texts;
        EXPECT_TRUE(tables.englishTexts().isEmpty()) << texts;
        EXPECT_EQ(tables.text(0), "");
    }
}

TEST_F(LanguageTablesTest, SetLanguageRewritesTheFileWithHeaderAndCrLf) {
    folders.install("setting/lang-set.xml", "<Setting a=\"b\">\n<DEFAULT>1</DEFAULT>\n<keep>this</keep></Setting>");
    // The rewrite keeps the root's name, its attributes and other children, and changes only the
    // text inside DEFAULT.
    ASSERT_TRUE(tables.setLanguage(2));
    EXPECT_EQ(tables.activeLanguage(), 2);

    const juce::String written = writtenChoice().loadFileAsString();
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << written;
    EXPECT_FALSE(written.replace("\r\n", "").containsChar('\n')) << "every line break is CR LF";
    const auto xml = juce::parseXML(written);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Setting");
    EXPECT_EQ(xml->getStringAttribute("a"), "b");
    EXPECT_EQ(xml->getChildByName("DEFAULT")->getAllSubText(), "2");
    EXPECT_EQ(xml->getChildByName("keep")->getAllSubText(), "this");

    EXPECT_EQ(folders.installed().getChildFile("setting/lang-set.xml").loadFileAsString().contains("<DEFAULT>1"), true)
        << "the installed file is never written";

    // A fresh instance reads the per-user copy first, so the new choice is used on the next load.
    shell::LanguageTables next;
    next.load();
    EXPECT_EQ(next.activeLanguage(), 2) << "the next start reads the user's copy";
}

TEST_F(LanguageTablesTest, TheChoiceIsStoredWhateverTheFileHeld) {
    const struct {
        const char* installed; // nullptr: no file
        bool keepsDamagedCopy;
    } cases[] = {
        {nullptr, false},
        {"<default>1", true},                                      // not well-formed
        {"<setting><other/></setting>", false},                    // no "default"
        {"<setting><default/></setting>", false},                  // empty "default"
        {"<setting><default><v>1</v></default></setting>", false}, // an element first
    };
    for (const auto& c : cases) {
        // Clears the per-user folder so each case starts with no user copy and no damaged copy.
        folders.perUser().deleteRecursively();
        folders.installed().getChildFile("setting/lang-set.xml").deleteFile();
        if (c.installed != nullptr) folders.install("setting/lang-set.xml", c.installed);
        const char* shown = c.installed ? c.installed : "(no file)";

        ASSERT_TRUE(tables.setLanguage(2)) << shown;
        shell::LanguageTables next;
        next.load();
        EXPECT_EQ(next.activeLanguage(), 2) << shown;
        const juce::File damaged = folders.perUser().getChildFile("setting/lang-set.xml.damaged");
        // Only an installed file that cannot be parsed is kept, as lang-set.xml.damaged in the
        // per-user folder. Well-formed files that have no usable default are simply rewritten.
        EXPECT_EQ(damaged.existsAsFile(), c.keepsDamagedCopy) << shown;
        if (c.keepsDamagedCopy) {
            EXPECT_EQ(damaged.loadFileAsString(), c.installed);
        }
    }
}

TEST_F(LanguageTablesTest, ApplicationFunctionsUseOneSetOfTables) {
    folders.install("setting/lang.xml", kTexts);
    folders.install("setting/lang-set.xml", choiceFile("<default>1</default>"));
    shell::loadLanguageTables();
    EXPECT_EQ(shell::languageString(0), juce::String::fromUTF8("零"));
    // setLanguage changes the active list without reloading, so index 0 switches to the english
    // text at once.
    shell::setLanguage(2);
    EXPECT_EQ(shell::activeLanguage(), 2);
    EXPECT_EQ(shell::languageString(0), "zero") << "the lists stay loaded";
    EXPECT_TRUE(writtenChoice().loadFileAsString().contains("<default>2</default>"));
}

} // namespace
