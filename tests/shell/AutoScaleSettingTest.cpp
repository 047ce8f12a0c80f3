// Reading "autoScalePlugins" for one plug-in, and the decision it feeds.
#include "ScopedHome.h"

#include "shell/AppSettings.h"
#include "shell/AutoScaleSetting.h"
#include "shell/SettingsKeys.h"
#include "shell/SettingsStore.h"

#include <gtest/gtest.h>

using namespace headset;

namespace {

using shell::AutoScaleChoice;

// A value of '0' means scaled and '1' means not scaled. Anything else gives the default: "2",
// nothing after the colon, a trailing space, an empty identifier or empty text. The identifier is
// found at its first occurrence, even when a suffix such as "x" follows it.
TEST(AutoScaleSetting, PerPluginEntry) {
    const struct {
        const char* text;
        const char* identifier;
        AutoScaleChoice choice;
    } cases[] = {
        {"VST3-Comp-1:0", "VST3-Comp-1", AutoScaleChoice::scaled},
        {"VST3-Comp-1:1", "VST3-Comp-1", AutoScaleChoice::notScaled},
        {"VST3-Comp-1:2", "VST3-Comp-1", AutoScaleChoice::useDefault},
        {"VST3-Comp-1:", "VST3-Comp-1", AutoScaleChoice::useDefault},
        {"VST3-Comp-1", "VST3-Comp-1", AutoScaleChoice::useDefault}, // nothing after it: next line
        {"VST3-Comp-1\nVST3-Comp-1:1", "VST3-Comp-1", AutoScaleChoice::notScaled},
        {"other:1\nVST3-Comp-1:0", "VST3-Comp-1", AutoScaleChoice::scaled},
        {"VST3-Comp-1x:1", "VST3-Comp-1", AutoScaleChoice::notScaled},                       // first occurrence, any suffix
        {"VST3-Comp-1 no colon\nVST3-Comp-1:0", "VST3-Comp-1", AutoScaleChoice::useDefault}, // this line stops
        {"VST3-Comp-1:0", "", AutoScaleChoice::useDefault},
        {"", "VST3-Comp-1", AutoScaleChoice::useDefault},
        {"VST3-Comp-1:0 ", "VST3-Comp-1", AutoScaleChoice::useDefault},
    };
    // Each case reports both the text and the identifier, so a failing case is easy to identify.
    for (const auto& c : cases)
        EXPECT_EQ(shell::autoScaleChoiceIn(c.text, c.identifier), c.choice) << c.text << " / " << c.identifier;
}

TEST(AutoScaleSetting, WindowDecisionFollowsFormatEntryAndDefault) {
    juce::ScopedJuceInitialiser_GUI juce;
    shelltest::ScopedHome home;
    shell::SettingsStore store;

    // Both entries are stored under one key, one per line, in the form identifier:value.
    shell::writeText(shell::keys::autoScalePlugins, "a:0\nb:1");
    EXPECT_TRUE(shell::pluginWindowIsScaled("VST3", "a"));
    EXPECT_FALSE(shell::pluginWindowIsScaled("VST3", "b"));
    // "VST3" and "vst" both use the per-plugin entry, while "LV2" is unscaled even though "a" says
    // 0.
    EXPECT_TRUE(shell::pluginWindowIsScaled("vst", "a"));
    EXPECT_FALSE(shell::pluginWindowIsScaled("LV2", "a"));

    EXPECT_FALSE(shell::pluginWindowIsScaled("VST3", "c")) << "absent default: false";
    // Unlisted plug-ins follow the default window setting, which counts as false while absent. A
    // listed "b:1" still wins over the default "1".
    shell::writeText(shell::keys::autoScalePluginWindows, "1");
    EXPECT_TRUE(shell::pluginWindowIsScaled("VST3", "c"));
    EXPECT_FALSE(shell::pluginWindowIsScaled("VST3", "b"));
}

} // namespace
