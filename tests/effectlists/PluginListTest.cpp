// The plug-in list: the first start scans by itself and writes the list
// even for an empty "vst"; the scan runs each plug-in in a child process,
// so a plug-in that crashes while loaded costs nothing but its entry;
// plug-ins in subfolders are not looked at.
#include "MessageLoop.h"
#include "panels/MyPluginList.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using panels::MyPluginList;

class PluginList : public ::testing::Test {
protected:
    ~PluginList() override { folder.deleteRecursively(); }

    std::unique_ptr<MyPluginList> make()
    {
        auto panel = std::make_unique<MyPluginList>(known, folder, juce::File(SCANNER_PATH));
        EXPECT_TRUE(testloop::pumpUntil([&] { return !panel->isScanning(); }, 120s));
        return panel;
    }
    juce::File vst() const { return folder.getChildFile("vst"); }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("app", "");
    juce::KnownPluginList known;
};

TEST_F(PluginList, TheFirstStartScansAnEmptyVstFolderAndWritesTheList)
{
    vst().createDirectory();
    auto panel = make();
    const auto file = folder.getChildFile("setting/plugin-list.xml");
    ASSERT_TRUE(file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_EQ(known.getNumTypes(), 0);
    EXPECT_EQ(panel->rescanButton.getButtonText(), juce::String::fromUTF8("重新扫描"));
    EXPECT_TRUE(panel->importButton.isEnabled());
}

TEST_F(PluginList, ACrashingPluginIsSurvivedAndOnlyItsEntryIsLost)
{
    vst().createDirectory();
    ASSERT_TRUE(juce::File(CRASHER_BUNDLE).copyDirectoryTo(vst().getChildFile("Crasher.vst3")));
    ASSERT_TRUE(juce::File(CRASHER_BUNDLE).copyDirectoryTo(vst().getChildFile("sub/Hidden.vst3")));

    auto panel = make();
    EXPECT_EQ(known.getNumTypes(), 0);
    const auto crasher = vst().getChildFile("Crasher.vst3").getFullPathName();
    EXPECT_TRUE(known.getBlacklistedFiles().contains(crasher)) << "the child died; the file is not scannable";
    EXPECT_EQ(known.getBlacklistedFiles().size(), 1) << "the subfolder is not searched";
    EXPECT_FALSE(folder.getChildFile("setting/scan.log").loadFileAsString().contains("Crasher"))
        << "the pedal names nothing once the scan is over";
    EXPECT_TRUE(folder.getChildFile("setting/plugin-list.xml").existsAsFile());
    EXPECT_TRUE(panel->rescanButton.isEnabled());
}

} // namespace
