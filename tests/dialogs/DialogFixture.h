#pragma once
// A fresh application for one dialog test: the shipped language tables and
// images in a scratch data folder, the chosen language, the interface
// typeface, and a scratch XDG_CONFIG_HOME for the autostart entry.
#include <functional>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "RealPointer.h"
#include "ScopedDataFolder.h"

namespace headset::dialogtest {

// The main window's stand-in: counts the commands posted to it.
class CommandCounter : public juce::Component {
public:
    void handleCommandMessage(int command) override { commands.add(command); }
    juce::Array<int> commands;
};

class DialogFixture : public ::testing::Test {
protected:
    DialogFixture();
    ~DialogFixture() override;

    // Writes "setting/lang-set.xml" (LF line breaks) choosing number and
    // loads the tables.
    void useLanguage(int number);
    // Replaces the shipped "setting/lang.xml".
    void useLanguageTexts(const juce::String& xml);
    // The user's view of a data file (the overlay first).
    juce::String dataText(const juce::String& relativePath) const;

    juce::File autostartFolder() const { return config_.getChildFile("autostart"); }

    // Runs open(), which runs a modal loop, and script(dialog) inside that
    // loop once the dialog is on screen. A script that leaves the dialog open
    // fails the test and closes it with -1. Returns open()'s result.
    int runScripted(const std::function<int()>& open, const std::function<void(juce::Component&)>& script);

    // Saves the dialog's area of the screen as <name>.png in the folder named
    // by HEADSET_SCREENSHOT_DIR, when that is set.
    static void saveScreenshotIfAsked(juce::Component& dialog, const juce::String& name);

    juce::ScopedJuceInitialiser_GUI juce_;
    shelltest::ScopedDataFolder data_;
    testinput::RealPointer pointer_;

private:
    juce::File config_;
    juce::String previousConfig_;
};

} // namespace headset::dialogtest
