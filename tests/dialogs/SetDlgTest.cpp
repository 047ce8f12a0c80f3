// The settings window as a person uses it: opened modally, closed with its
// cross or Alt+F4, the language chosen from its list, autostart switched on
// and off.
#include "DialogFixture.h"

#include "MessageLoop.h"
#include "ScreenItems.h"
#include "dialogs/SetDlg.h"
#include "dialogs/SetWin.h"
#include "shell/Language.h"
#include "shell/LanguageTables.h"
#include "shell/WindowCommands.h"

namespace headset::dialogtest {
namespace {

using dialogs::SetDlg;
using dialogs::SetWin;
using testloop::pumpUntil;
using std::chrono::seconds;

// owner_ is passed to SetDlg::run as the dialog's owner, so the commands the dialog posts to its
// owner collect in owner_.commands.
class SetDlgTest : public DialogFixture {
protected:
    // Throws std::bad_cast if the topmost modal component is not a SetDlg.
    SetWin& contentOf(juce::Component& dialog) { return dynamic_cast<SetDlg&>(dialog).content(); }

    // Opens the language list and clicks the item with this text.
    void chooseLanguage(SetWin& win, const juce::String& itemText) {
        pointer_.click(testinput::RealPointer::centreOf(win.languageChooser()));
        // ASSERT_TRUE here returns only from this helper, so the calling script keeps running
        // after a failed menu click.
        ASSERT_TRUE(testinput::clickOpenMenuItem(pointer_, itemText));
    }

    void closeWithCross(juce::Component& dialog) {
        pointer_.click(testinput::RealPointer::centreOf(contentOf(dialog).closeButton()));
        // Waits up to five seconds, because the click only posts events that the modal loop
        // handles later.
        EXPECT_TRUE(pumpUntil([&] { return !dialog.isCurrentlyModal(false); }, seconds(5)));
    }

    // Lives under the scratch config folder, so every test starts with no entry.
    juce::File autostartEntry() const { return autostartFolder().getChildFile("MorvanUtility.desktop"); }

    CommandCounter owner_;
};

// Runs the same check once per closer; both close paths must end the modal loop with 1.
TEST_F(SetDlgTest, OpensCentredAndEndsWithOneOnTheCrossAndOnAltF4) {
    struct Closer {
        const char* name;
        std::function<void(testinput::RealPointer&, SetWin&)> close;
    };
    const Closer closers[] = {
        {"close cross", [](auto& pointer, SetWin& win) { pointer.click(testinput::RealPointer::centreOf(win.closeButton())); }},
        {"Alt+F4", [](auto& pointer, SetWin&) { pointer.pressKey("F4", {"Alt_L"}); }},
    };
    // The user area of the primary display excludes panels, so the dialog is expected centred
    // within it.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    for (const auto& closer : closers) {
        SCOPED_TRACE(closer.name);
        const int result = runScripted([this] { return SetDlg::run(&owner_); },
                                       [&](juce::Component& dialog) {
                                           // withSizeKeepingCentre(240, 120) equals the bounds
                                           // only when the dialog is already exactly 240 by 120.
                                           EXPECT_EQ(dialog.getScreenBounds().withSizeKeepingCentre(240, 120),
                                                     dialog.getScreenBounds());
                                           // A tolerance of one pixel allows for rounding when
                                           // halving an odd difference between screen and dialog
                                           // size.
                                           EXPECT_LE(std::abs(dialog.getScreenBounds().getCentreX() - screen.getCentreX()), 1);
                                           EXPECT_LE(std::abs(dialog.getScreenBounds().getCentreY() - screen.getCentreY()), 1);
                                           closer.close(pointer_, contentOf(dialog));
                                           EXPECT_TRUE(pumpUntil([&] { return !dialog.isCurrentlyModal(false); }, seconds(5)));
                                       });
        EXPECT_EQ(result, 1);
    }
}

// Opening the dialog re-applies the active language once (the file rewritten
// with the same number, the main window told); choosing another language from
// the list rewrites the file, tells the main window and relabels the dialog.
TEST_F(SetDlgTest, ChoosingALanguageRewritesItsFileAndRefreshesTheTexts) {
    const auto& tables = shell::languageTables();
    // More than 41 texts are needed, because index 41 is read below.
    ASSERT_GT(tables.englishTexts().size(), 41);
    runScripted([this] { return SetDlg::run(&owner_); },
                [&](juce::Component& dialog) {
                    auto& win = contentOf(dialog);
                    // Opening alone posts exactly one refresh command before the user touches
                    // anything.
                    ASSERT_TRUE(pumpUntil([&] { return owner_.commands.size() == 1; }, seconds(5)));
                    EXPECT_EQ(owner_.commands[0], shell::commandRefreshTexts);
                    // The fixture wrote the file with an LF declaration without encoding, so this
                    // CRLF header with encoding proves the dialog rewrote it.
                    EXPECT_TRUE(dataText("setting/lang-set.xml").startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
                    EXPECT_TRUE(dataText("setting/lang-set.xml").contains("<default>1</default>"));
                    EXPECT_EQ(win.languageChooser().getText(), juce::String::fromUTF8("简体中文"));
                    // Language 1 gives the Chinese texts; index 40 is the autostart caption's
                    // text.
                    EXPECT_EQ(win.autostartCaption().getText(), tables.chineseTexts()[40]);
                    saveScreenshotIfAsked(dialog, "settings-zh");

                    chooseLanguage(win, "English");
                    ASSERT_TRUE(pumpUntil([&] { return owner_.commands.size() == 2; }, seconds(5)));
                    EXPECT_EQ(owner_.commands[1], shell::commandRefreshTexts);
                    // The active language changes in memory as well as in the file.
                    EXPECT_EQ(shell::activeLanguage(), shell::LanguageTables::english);
                    EXPECT_TRUE(dataText("setting/lang-set.xml").contains("<default>2</default>"));
                    EXPECT_EQ(win.autostartCaption().getText(), tables.englishTexts()[40]);
                    EXPECT_EQ(win.languageCaption().getText(), tables.englishTexts()[41]);
                    saveScreenshotIfAsked(dialog, "settings-en");
                    closeWithCross(dialog);
                });

    // The choice holds at the next start.
    shell::loadLanguageTables();
    // Reloading from the file shows that the choice is kept in the file and not only in memory.
    EXPECT_EQ(shell::activeLanguage(), shell::LanguageTables::english);
    runScripted([this] { return SetDlg::run(&owner_); },
                [&](juce::Component& dialog) {
                    auto& win = contentOf(dialog);
                    EXPECT_EQ(win.languageChooser().getText(), "English");
                    chooseLanguage(win, juce::String::fromUTF8("简体中文"));
                    // owner_.commands already holds earlier commands here, so the wait is on the
                    // active language instead of a command count.
                    ASSERT_TRUE(pumpUntil([&] { return shell::activeLanguage() == shell::LanguageTables::chinese; }, seconds(5)));
                    EXPECT_EQ(win.autostartCaption().getText(), tables.chineseTexts()[40]);
                    closeWithCross(dialog);
                });
    // Checked after the dialog has closed, so the written file is what the next start reads.
    EXPECT_TRUE(dataText("setting/lang-set.xml").contains("<default>1</default>"));
}

// The switch writes the entry that starts this very program, by its full
// path (the test runs from a folder with a space in its name) and "hide",
// and removes it again.
TEST_F(SetDlgTest, AutostartSwitchWritesAndRemovesTheEntry) {
    const auto executable = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    // The quoted Exec line below is tested only when the path really contains a space.
    ASSERT_TRUE(executable.containsChar(' ')) << "run the copy in \"program folder\"";
    runScripted([this] { return SetDlg::run(&owner_); },
                [&](juce::Component& dialog) {
                    auto& win = contentOf(dialog);
                    // Off at first, because the scratch config folder has no autostart entry.
                    EXPECT_FALSE(win.autostartSwitch().getToggleState());
                    pointer_.click(testinput::RealPointer::centreOf(win.autostartSwitch()));
                    ASSERT_TRUE(pumpUntil([&] { return autostartEntry().existsAsFile(); }, seconds(5)));
                    EXPECT_TRUE(win.autostartSwitch().getToggleState());
                    // The path must be quoted and "hide" must follow it on the same line; on
                    // failure the whole entry is printed.
                    EXPECT_TRUE(autostartEntry().loadFileAsString().contains("\nExec=\"" + executable + "\" hide\n"))
                        << autostartEntry().loadFileAsString();

                    pointer_.click(testinput::RealPointer::centreOf(win.autostartSwitch()));
                    // A second click removes the file itself, not only its content.
                    ASSERT_TRUE(pumpUntil([&] { return !autostartEntry().exists(); }, seconds(5)));
                    EXPECT_FALSE(win.autostartSwitch().getToggleState());
                    closeWithCross(dialog);
                });
}

TEST_F(SetDlgTest, AutostartSwitchShowsWhetherTheEntryExists) {
    struct Case {
        const char* name;
        const char* entryText; // nullptr: no entry
        bool on;
    };
    const Case cases[] = {
        {"no entry", nullptr, false},
        {"an entry made by hand, any content", "[Desktop Entry]\nExec=/somewhere/else\n", true},
        {"an empty entry", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears any entry left by the previous case, so the "no entry" case really has none.
        autostartFolder().deleteRecursively();
        if (c.entryText != nullptr) {
            autostartFolder().createDirectory();
            // LF breaks and no byte order mark, so the text read back later compares exactly with
            // entryText.
            autostartEntry().replaceWithText(c.entryText, false, false, "\n");
        }
        runScripted([this] { return SetDlg::run(&owner_); },
                    [&](juce::Component& dialog) {
                        // Any existing file counts as on, even an empty one or one pointing at
                        // another program.
                        EXPECT_EQ(contentOf(dialog).autostartSwitch().getToggleState(), c.on);
                        closeWithCross(dialog);
                    });
        if (c.entryText != nullptr) {
            // Opening the dialog must not rewrite an entry that already exists.
            EXPECT_EQ(autostartEntry().loadFileAsString(), c.entryText) << "opening changes nothing";
        }
    }
}

// When the entry cannot be written the switch falls back to off, so it never
// claims a start at login that will not happen.
TEST_F(SetDlgTest, AutostartSwitchThatCannotWriteStaysOff) {
    // A plain file sits where the autostart folder belongs, so the folder, and the entry inside
    // it, cannot be created.
    autostartFolder().replaceWithText("a file where the folder belongs");
    runScripted([this] { return SetDlg::run(&owner_); },
                [&](juce::Component& dialog) {
                    auto& win = contentOf(dialog);
                    // The switch starts off and should end off, so polling its state cannot show
                    // that the click was handled; the listener flags it instead.
                    bool sawClick = false;
                    struct Watch : juce::Button::Listener {
                        bool* seen;
                        void buttonClicked(juce::Button*) override { *seen = true; }
                    } watch;
                    watch.seen = &sawClick;
                    win.autostartSwitch().addListener(&watch);
                    pointer_.click(testinput::RealPointer::centreOf(win.autostartSwitch()));
                    ASSERT_TRUE(pumpUntil([&] { return sawClick; }, seconds(5)));
                    // Removed before watch leaves scope, so the button keeps no pointer to a
                    // destroyed listener.
                    win.autostartSwitch().removeListener(&watch);
                    EXPECT_FALSE(win.autostartSwitch().getToggleState());
                    closeWithCross(dialog);
                });
    // The failed write leaves the blocking file as it was.
    EXPECT_EQ(autostartFolder().loadFileAsString(), "a file where the folder belongs");
}

// A language number that names no list entry (a hand-edited file) selects
// nothing; the texts are the Chinese ones, as for every number but 2.
TEST_F(SetDlgTest, UnknownLanguageNumberSelectsNoItem) {
    // Seven names no item in the language list.
    useLanguage(7);
    runScripted([this] { return SetDlg::run(&owner_); },
                [&](juce::Component& dialog) {
                    auto& win = contentOf(dialog);
                    // In a JUCE ComboBox, 0 means no item is selected.
                    EXPECT_EQ(win.languageChooser().getSelectedId(), 0);
                    EXPECT_EQ(win.languageChooser().getText(), "");
                    EXPECT_EQ(win.autostartCaption().getText(), shell::languageTables().chineseTexts()[40]);
                    closeWithCross(dialog);
                });
}

} // namespace
} // namespace headset::dialogtest
