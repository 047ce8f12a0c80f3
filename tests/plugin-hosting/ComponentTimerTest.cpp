// The six components loaded as the application loads them, prepared, their
// parameters written (also from another thread), processed and their state
// saved and restored: nothing of it starts a timer. The framework runs every
// timer of a process on one thread, started with the first timer; its VST3
// hosting starts one per instance (60 times a second each). So the check is
// whether that thread exists, not how often it ran.
#include "components/ComponentPlugins.h"

#include <gtest/gtest.h>

#include <thread>

using namespace headset;

namespace {

using components::ComponentPlugins;
using components::ComponentSlot;

bool timerThreadRunning() {
    for (const auto& entry : juce::RangedDirectoryIterator(juce::File("/proc/self/task"), false, "*",
                                                           juce::File::findDirectories))
        if (entry.getFile().getChildFile("comm").loadFileAsString().trim() == "JUCE Timer")
            return true;
    return false;
}

void handlePostedMessages() {
    for (int i = 0; i < 5; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
}

TEST(ComponentTimers, SixComponentsRunNoTimer) {
    juce::ScopedJuceInitialiser_GUI juce;
    if (timerThreadRunning())
        GTEST_SKIP() << "a timer ran before the components were loaded";

    ComponentPlugins plugins;
    plugins.loadComponentPlugins(juce::File(BUILT_COMPS_DIR).getParentDirectory());
    for (auto slot : components::kAllComponentSlots)
        ASSERT_NE(plugins.get(slot), nullptr);

    plugins.setMicDenoiseAmount(50.0);
    std::thread([&] { plugins.setParameter(ComponentSlot::eq, 3, 0.7f); }).join();
    plugins.prepareEqComponent(48000.0);
    juce::MidiBuffer midi;
    for (auto slot : components::kAllComponentSlots) {
        auto use = plugins.use(slot);
        juce::AudioBuffer<float> buffer(use->getMainBusNumInputChannels(), 512);
        buffer.clear();
        use->processBlock(buffer, midi);
        juce::MemoryBlock state;
        use->getStateInformation(state);
        use->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }
    handlePostedMessages();
    EXPECT_FLOAT_EQ(*plugins.getParameter(ComponentSlot::eq, 3), 0.7f);
    EXPECT_FALSE(timerThreadRunning());
    plugins.shutdown();
}

// The check sees the framework's hosting start its timer.
TEST(ComponentTimers, TheFrameworksHostingRunsOne) {
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, juce::File(BUILT_COMPS_DIR).getChildFile("EQ2.vst3").getFullPathName());
    ASSERT_EQ(found.size(), 1);
    juce::String error;
    auto instance = format.createInstanceFromDescription(*found[0], 48000.0, 512, error);
    ASSERT_NE(instance, nullptr) << error;
    // The timer thread is started from the message loop.
    handlePostedMessages();
    EXPECT_TRUE(timerThreadRunning());
}

} // namespace
