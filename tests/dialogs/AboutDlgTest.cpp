// The about window: its texts and link follow the language active when it
// opens, a short language list leaves them empty, and a close request of the
// system ends it with 1.
#include "DialogFixture.h"

#include "MessageLoop.h"
#include "dialogs/AboutContent.h"
#include "dialogs/AboutDlg.h"
#include "shell/Language.h"

namespace headset::dialogtest {
namespace {

using dialogs::AboutContent;
using dialogs::AboutDlg;
using std::chrono::seconds;
using testloop::pumpUntil;

// The helpers reach the dialog's content and close the dialog through a system close request
// instead of a button.
class AboutDlgTest : public DialogFixture {
protected:
    // Throws std::bad_cast if the component passed is not an AboutDlg.
    AboutContent& contentOf(juce::Component& dialog) { return dynamic_cast<AboutDlg&>(dialog).content(); }

    void closeLikeTheSystem(juce::Component& dialog) {
        pointer_.requestClose(dialog);
        // Waits up to five seconds for the dialog to stop being modal, and fails the expectation
        // otherwise.
        EXPECT_TRUE(pumpUntil([&] { return !dialog.isCurrentlyModal(false); }, seconds(5)));
    }
};

TEST_F(AboutDlgTest, ShowsTheTextsOfTheLanguageActiveWhenOpened) {
    struct Case {
        int language;
        const char* screenshot;
    };
    // Language 1 is checked against the Chinese table and language 2 against the English one, and
    // each case saves its own screenshot.
    for (const auto& c : {Case{1, "about-zh"}, Case{2, "about-en"}}) {
        useLanguage(c.language);
        const auto& texts = c.language == 2 ? shell::languageTables().englishTexts() : shell::languageTables().chineseTexts();
        // The indices read below go up to 57, so the table must hold at least 58 texts for the
        // lookups to stay in range.
        ASSERT_GE(texts.size(), 58);
        const int result = runScripted([] { return AboutDlg::run(); },
                                       [&](juce::Component& dialog) {
                                           auto& content = contentOf(dialog);
                                           EXPECT_EQ(dynamic_cast<AboutDlg&>(dialog).getName(), texts[46]);
                                           EXPECT_EQ(content.getBounds().getWidth(), 300);
                                           EXPECT_EQ(content.getBounds().getHeight(), 200);
                                           // Texts 54 to 56 fill the three lines, 57 is the link's
                                           // label, 53 its address, and 46 the window title.
                                           for (int i = 0; i < 3; ++i) EXPECT_EQ(content.line(i).getText(), texts[54 + i]);
                                           EXPECT_EQ(content.link().getButtonText(), texts[57]);
                                           EXPECT_EQ(content.link().getURL().toString(false), texts[53]);
                                           saveScreenshotIfAsked(dialog, c.screenshot);
                                           closeLikeTheSystem(dialog);
                                       });
        // A system close request makes the run return 1.
        EXPECT_EQ(result, 1) << c.language;
    }
}

// An English list of 53 texts: the three lines, the link and its address
// (index 53) are empty, and clicking the empty link does nothing.
TEST_F(AboutDlgTest, ShortLanguageListLeavesLinesAndLinkEmpty) {
    juce::String english;
    // Builds texts 0 to 52 only, so index 53 and every later index are absent from the list.
    for (int i = 0; i < 53; ++i) english << "<t>text " << i << "</t>";
    useLanguageTexts("<texts><chinese><t>zh</t></chinese><english>" + english + "</english></texts>");
    useLanguage(2);
    // The title resolves to the last built text, which shows the short list is the one in use.
    ASSERT_EQ(shell::languageString(shell::TextId::ApplicationTitle), "text 52");
    runScripted([] { return AboutDlg::run(); },
                [&](juce::Component& dialog) {
                    auto& content = contentOf(dialog);
                    for (int i = 0; i < 3; ++i) EXPECT_EQ(content.line(i).getText(), "");
                    EXPECT_EQ(content.link().getButtonText(), "");
                    EXPECT_FALSE(content.link().getURL().isWellFormed());
                    bool clicked = false;
                    // Replacing the click handler lets the test see that the click at (20, 10)
                    // reached the link. With no address, lastError stays empty.
                    content.link().onClick = [&] { clicked = true; };
                    pointer_.click(content.link().localPointToGlobal(juce::Point<int>(20, 10)));
                    ASSERT_TRUE(pumpUntil([&] { return clicked; }, seconds(5)));
                    EXPECT_EQ(content.link().lastError(), "");
                    closeLikeTheSystem(dialog);
                });
}

} // namespace
} // namespace headset::dialogtest
