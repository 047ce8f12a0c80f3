#pragma once
// What a page needs to live on its own in a test: JUCE's GUI, a fresh home
// with the application's settings store in it, the data files the build
// laid out (images, language tables) with a per-user overlay in that home, the interface typeface, a component
// holder whose EQ and de-noise 4 slots have the parameters the pages write, and the
// audio device manager over it. showInWindow puts a page on screen at a
// fixed place, the way a person would meet it.
#include <memory>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ScopedHome.h"
#include "components/ComponentPlugins.h"
#include "devicemanager/ApplicationAudioMgr.h"
#include "shell/MainLook.h"
#include "shell/SettingsStore.h"

namespace headset::panelstest {

// The right-hand area the main window gives every page.
inline const juce::Rectangle<int> kPageArea{0, 0, 770, 540};

class PanelFixture : public ::testing::Test {
protected:
    PanelFixture();
    ~PanelFixture() override;

    // Shows page in a window at screen (50, 50) and waits until it is mapped.
    void showInWindow(juce::Component& page);
    // A normalised parameter of the de-noise 4 stand-in.
    float denoiseParameter(int index) const;
    float eqParameter(int index) const;
    // A file of the per-user data overlay (read before the installed copy).
    void writeDataFile(const juce::String& relativePath, const juce::String& text) const;
    // Opens the settings store anew (as the next start of the program would).
    void reopenSettings();

    juce::ScopedJuceInitialiser_GUI juce;
    shelltest::ScopedHome home;
    std::unique_ptr<shell::SettingsStore> settings;
    shell::MainLook look;
    std::unique_ptr<components::ComponentPlugins> holder;
    std::unique_ptr<devicemanager::SpecialAudioMgr> audio;
    std::unique_ptr<juce::Component> window;
};

} // namespace headset::panelstest
