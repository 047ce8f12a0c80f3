// The application's JUCE library is configured as the application needs it:
// VST3 and LV2 hosting on and VST2 off, a working message loop, and windows that open
// on the X display.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace {

class JuceBuild : public ::testing::Test {
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F(JuceBuild, DefaultFormatsAreVst3AndLv2WithoutVst2) {
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::StringArray names;
    for (auto* format : formats.getFormats())
        names.add(format->getName());
    EXPECT_TRUE(names.contains("VST3")) << names.joinIntoString(",");
    EXPECT_TRUE(names.contains("LV2")) << names.joinIntoString(",");
    EXPECT_FALSE(names.contains("VST")) << names.joinIntoString(",");
}

TEST_F(JuceBuild, MessageLoopDeliversAsyncCalls) {
    bool delivered = false;
    juce::MessageManager::callAsync([&] { delivered = true; });
    for (int i = 0; i < 100 && !delivered; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_TRUE(delivered);
}

TEST_F(JuceBuild, WindowOpensOnTheDisplay) {
    juce::Component window;
    window.setSize(200, 100);
    window.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    window.setVisible(true);
    ASSERT_NE(window.getPeer(), nullptr);
    EXPECT_EQ(window.getWidth(), 200);
    window.removeFromDesktop();
}

} // namespace
