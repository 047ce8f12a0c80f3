// The effect list over a library folder: what it lists, the effect name it
// sends, and its three buttons with their questions.
#include "MessageLoop.h"
#include "messages/MyMessage.h"
#include "panels/effect_list.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace headset;

namespace {

using namespace std::chrono_literals;
using panels::effect_list;

// A juce::String built from a plain char pointer expects ASCII, so the non-ASCII texts below are
// converted from UTF-8 explicitly.
juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

// A received message as "code text".
juce::String entry(MyMessage::Code code, const juce::String& text) { return juce::String(static_cast<int>(code)) + " " + text; }

// Stands in for the page the list posts to: it records each MyMessage as "code text" and ignores
// any other message.
struct Recorder final : juce::MessageListener {
    void handleMessage(const juce::Message& message) override {
        if (const auto* m = dynamic_cast<const MyMessage*>(&message))
            received.add(entry(m->code, m->text));
    }
    juce::StringArray received;
};

// Replaces the user's dialogs: every question or notice is recorded in asked as "title: text" (or
// as "name?"). askCategoryName returns name, and confirm returns answer.
struct ScriptedDialogs final : effect_list::Dialogs {
    juce::String askCategoryName() override {
        asked.add("name?");
        return name;
    }
    bool confirm(const juce::String& title, const juce::String& question) override {
        asked.add(title + ": " + question);
        return answer;
    }
    void tell(const juce::String& title, const juce::String& message) override { asked.add(title + ": " + message); }
    juce::StringArray asked;
    juce::String name;
    bool answer = true;
};

class EffectList : public ::testing::Test {
protected:
    // Library layout: category x holds a.b.efx, c.efx, notes.txt and sub/deep.efx, and category y
    // holds d.efx. JUCE's create also makes the missing parent folders.
    EffectList() {
        for (const char* path : {"x/a.b.efx", "x/c.efx", "x/notes.txt", "y/d.efx", "x/sub/deep.efx"})
            folder.getChildFile(path).create();
    }
    ~EffectList() override {
        // The list is destroyed before its folder is deleted, so it never outlives the files it
        // shows.
        list.reset();
        folder.deleteRecursively();
    }
    void make() {
        auto d = std::make_unique<ScriptedDialogs>();
        // The list owns the dialogs, so the test keeps a plain pointer to script and read them.
        dialogs = d.get();
        list = std::make_unique<effect_list>(&page, folder, std::move(d));
        // Lets the messages posted while the list is built run before the test inspects it.
        testloop::pumpFor(30ms);
    }

    // Declared first, so JUCE is set up before the other members and shut down after them.
    juce::ScopedJuceInitialiser_GUI juce;
    // getNonexistentChildFile gives every test a fresh library folder.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("lib", "");
    Recorder page;
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<effect_list> list;
};

TEST_F(EffectList, ListsCategoriesAndTheFirstCategorysEffectsByNameUpToTheLastDot) {
    make();
    // The first category, x, is the one whose effects are shown; only the last dot is cut, so
    // a.b.efx shows as a.b.
    EXPECT_EQ(list->categoryNames(), (juce::StringArray{"x", "y"}));
    EXPECT_EQ(list->effectNames(), (juce::StringArray{"a.b", "c"})) << "files only, not notes.txt or sub/";
    EXPECT_TRUE(page.received.isEmpty());
}

TEST_F(EffectList, ChoosingAnEffectSendsCategorySlashEffectAsEffectChosen) {
    make();
    // Row 0 is a.b; the click is posted as a message, so the loop is pumped until the page
    // receives something.
    list->effectList().selectRow(0);
    MyMessage::post(list.get(), MyMessage::Code::EffectClicked);
    testloop::pumpUntil([&] { return !page.received.isEmpty(); }, 2s);
    EXPECT_EQ(page.received, juce::StringArray{entry(MyMessage::Code::EffectChosen, "x/a.b")});

    // Choosing category y replaces the effect rows with that folder's effects.
    MyMessage::post(list.get(), MyMessage::Code::CategoryChosen, "y");
    testloop::pumpFor(30ms);
    EXPECT_EQ(list->effectNames(), juce::StringArray{"d"});
}

TEST_F(EffectList, AMissingLibraryGivesEmptyLists) {
    // The folder is removed before the list is built, so the list starts with no library at all.
    folder.deleteRecursively();
    make();
    EXPECT_TRUE(list->categoryNames().isEmpty());
    EXPECT_TRUE(list->effectNames().isEmpty());
}

TEST_F(EffectList, TheButtonsAskFirstAndChangeTheLibraryOnlyOnOk) {
    make();
    // Delete effect with none selected.
    list->deleteEffectButton.triggerClick();
    testloop::pumpFor(30ms);
    EXPECT_EQ(dialogs->asked.joinIntoString("|"), utf8("提示: 请先选择一个音效!"));

    // Row 1 is c. Refusing the question keeps the file, and the second click with the answer set
    // to yes deletes it.
    list->effectList().selectRow(1);
    dialogs->answer = false;
    list->deleteEffectButton.triggerClick();
    testloop::pumpFor(30ms);
    EXPECT_TRUE(folder.getChildFile("x/c.efx").existsAsFile());
    dialogs->answer = true;
    list->deleteEffectButton.triggerClick();
    testloop::pumpFor(30ms);
    EXPECT_FALSE(folder.getChildFile("x/c.efx").exists());
    EXPECT_EQ(list->effectNames(), juce::StringArray{"a.b"});
    EXPECT_TRUE(dialogs->asked.contains(utf8("提示: 确定删除音效吗?")));

    dialogs->name = utf8("新类别");
    list->addCategoryButton.triggerClick();
    testloop::pumpFor(30ms);
    EXPECT_TRUE(folder.getChildFile(utf8("新类别")).isDirectory());
    EXPECT_TRUE(list->categoryNames().contains(utf8("新类别")));
    // A name with a parent step must not create a folder next to the library.
    dialogs->name = "../escape";
    list->addCategoryButton.triggerClick();
    testloop::pumpFor(30ms);
    EXPECT_FALSE(folder.getSiblingFile("escape").exists()) << "a category is one folder inside the library";

    // The row index comes from the current category names, since adding 新类别 has shifted the rows.
    list->categoryList().selectRow(list->categoryNames().indexOf("y"));
    list->deleteCategoryButton.triggerClick();
    testloop::pumpFor(30ms);
    EXPECT_TRUE(dialogs->asked.contains(utf8("提示: 确定删除此分类吗?")));
    EXPECT_FALSE(folder.getChildFile("y").exists());
    EXPECT_FALSE(list->categoryNames().contains("y"));
}

} // namespace
