// The plug-in list: the first start scans by itself and writes the list
// even for an empty "vst"; the scan runs each plug-in in a child process,
// so a plug-in that crashes while loaded costs nothing but its entry;
// plug-ins in subfolders are not looked at; VST3 and LV2 plug-ins that load
// are listed and written, and leave the list with their file.
#include "MessageLoop.h"
#include "pluginlist/MyPluginList.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace headset;

namespace {

using namespace std::chrono_literals;
using pluginlist::MyPluginList;

class PluginList : public ::testing::Test {
protected:
    ~PluginList() override { folder.deleteRecursively(); }

    std::unique_ptr<MyPluginList> make() {
        auto panel = std::make_unique<MyPluginList>(known, folder, juce::File(SCANNER_PATH));
        EXPECT_TRUE(testloop::pumpUntil([&] { return !panel->isScanning(); }, 120s));
        return panel;
    }
    juce::File vst() const { return folder.getChildFile("vst"); }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("app", "");
    juce::KnownPluginList known;
};

TEST_F(PluginList, TheFirstStartScansAnEmptyVstFolderAndWritesTheList) {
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

TEST_F(PluginList, ACrashingPluginIsSurvivedAndOnlyItsEntryIsLost) {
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

// An LV2 bundle as a user drops it into "vst": swh-lv2's amplifier copied
// under a URI of its own (the installed copy keeps the original URI, and a
// bundle that only repeats an installed plug-in adds nothing to the list).
void copyAmplifierBundle(const juce::File& target) {
    const juce::File installed("/usr/lib/lv2/amp-swh.lv2");
    ASSERT_TRUE(installed.copyDirectoryTo(target)) << "swh-lv2 is installed (scripts/install-deps.sh)";
    for (const auto* name : {"manifest.ttl", "plugin.ttl"}) {
        const auto file = target.getChildFile(name);
        ASSERT_TRUE(file.replaceWithText(file.loadFileAsString().replace(
            "<http://plugin.org.uk/swh-plugins/>", "<urn:headset-test:swh:>")));
    }
}

TEST_F(PluginList, PluginsThatLoadAreListedWrittenAndDroppedWithTheirFile) {
    struct Case {
        const char* bundle;
        const char* format;
        const char* name;
        const char* identifier; // as stored: the bundle's path (VST3) or the plug-in's URI (LV2)
    };
    std::vector<Case> cases = {{"Amp.lv2", "LV2", "Simple amplifier", "urn:headset-test:swh:amp"}};
#ifdef EQ2_BUNDLE
    cases.push_back({"EQ2.vst3", "VST3", "EQ2", nullptr});
#endif
    vst().createDirectory();
    copyAmplifierBundle(vst().getChildFile("Amp.lv2"));
#ifdef EQ2_BUNDLE
    ASSERT_TRUE(juce::File(EQ2_BUNDLE).copyDirectoryTo(vst().getChildFile("EQ2.vst3")));
#endif

    auto panel = make();
    const auto listFile = folder.getChildFile("setting/plugin-list.xml");
    const auto written = juce::parseXML(listFile);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(known.getNumTypes(), int(cases.size()));
    EXPECT_EQ(known.getBlacklistedFiles().size(), 0);
    EXPECT_EQ(panel->listBox.getModel()->getNumRows(), int(cases.size()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const juce::String identifier = c.identifier != nullptr ? juce::String(c.identifier)
                                                                : vst().getChildFile(c.bundle).getFullPathName();
        bool listed = false;
        for (const auto& type : known.getTypes())
            listed |= type.pluginFormatName == c.format && type.name == c.name && type.fileOrIdentifier == identifier;
        EXPECT_TRUE(listed);
        bool inFile = false;
        for (auto* element : written->getChildIterator())
            inFile |= element->getStringAttribute("format") == c.format && element->getStringAttribute("file") == identifier;
        EXPECT_TRUE(inFile) << listFile.loadFileAsString();
    }

    // Bundles taken out of "vst": a rescan drops their entries.
    for (const auto& c : cases)
        vst().getChildFile(c.bundle).deleteRecursively();
    panel->startScan();
    ASSERT_TRUE(testloop::pumpUntil([&] { return !panel->isScanning(); }, 120s));
    EXPECT_EQ(known.getNumTypes(), 0);
    EXPECT_FALSE(listFile.loadFileAsString().contains("PLUGIN ")) << listFile.loadFileAsString();
}

// Only a plug-in that crashes or hangs the child goes on the blacklist. A
// scanner that cannot be started, or a scan stopped because the application
// closes (the child is killed at once), says nothing about the plug-in: the
// next scan with a working scanner lists it.
TEST_F(PluginList, AScanThatCouldNotLookAtAPluginBlacklistsNothing) {
    vst().createDirectory();
    copyAmplifierBundle(vst().getChildFile("Amp.lv2"));
    const auto bundle = vst().getChildFile("Amp.lv2").getFullPathName();
    const auto hangingScanner = folder.getChildFile("hanging-scanner");
    ASSERT_TRUE(hangingScanner.replaceWithText("#!/bin/sh\nexec sleep 600\n", false, false, "\n"));
    ASSERT_TRUE(hangingScanner.setExecutePermission(true));

    struct Case {
        const char* what;
        juce::File scanner;
        bool closedWhileScanning;
    };
    for (const auto& [what, scanner, closedWhileScanning] :
         {Case{"the scanner cannot be started", folder.getChildFile("no-such-scanner"), false},
          Case{"the application closes while a plug-in is looked at", hangingScanner, true}}) {
        SCOPED_TRACE(what);
        folder.getChildFile("setting").deleteRecursively();
        {
            juce::KnownPluginList firstRun;
            MyPluginList panel(firstRun, folder, scanner);
            if (closedWhileScanning)
                ASSERT_TRUE(testloop::pumpUntil(
                    [&] { return folder.getChildFile("setting/scan.log").loadFileAsString().contains("Amp.lv2"); },
                    60s))
                    << "the scan reached the bundle";
            else
                ASSERT_TRUE(testloop::pumpUntil([&] { return !panel.isScanning(); }, 60s));
            EXPECT_EQ(firstRun.getBlacklistedFiles().size(), 0);
        }
        EXPECT_FALSE(folder.getChildFile("setting/scan.log").loadFileAsString().contains("Amp.lv2"))
            << "the pedal names nothing once the scan has ended";

        auto panel = make();
        panel->startScan();
        ASSERT_TRUE(testloop::pumpUntil([&] { return known.getNumTypes() == 1 && !panel->isScanning(); }, 120s))
            << "the amplifier is listed";
        EXPECT_FALSE(known.getBlacklistedFiles().contains(bundle));
    }
}

} // namespace
