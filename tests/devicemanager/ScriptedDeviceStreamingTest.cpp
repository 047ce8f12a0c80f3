// The manager on the ZOR device with a scripted engine that switches buffers
// from its own thread every couple of milliseconds, as the real engine does
// from its stream thread: while it streams, the audio thread, counted from
// its first instruction, neither allocates nor frees, through the device's
// sample conversion, the stock manager, both stages with their processors
// and two registered callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <juce_audio_devices/juce_audio_devices.h>

#include "AllocationCounter.h"
#include "FakeAsioEngine.h"
#include "OffsetComponent.h"
#include "asiodevice/AsioDriverLoader.h"
#include "devicemanager/ApplicationAudioMgr.h"

using namespace headset;

namespace {

using asiodevice_test::FakeAsioEngine;
using components::ComponentSlot;
using devicemanager::SpecialAudioMgr;
using testsupport::AllocationCounter;

// Sends the graph's input 0 to every output, as the graph player would.
struct PassingCallback final : juce::AudioIODeviceCallback {
    void audioDeviceIOCallbackWithContext(const float* const* ins, int numIns, float* const* outs, int numOuts,
                                          int numSamples, const juce::AudioIODeviceCallbackContext&) override {
        for (int ch = 0; ch < numOuts; ++ch)
            if (outs[ch] && numIns > 0) juce::FloatVectorOperations::copy(outs[ch], ins[0], numSamples);
        blocks.fetch_add(1);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
    std::atomic<int> blocks{0};
};

void countThisAudioThread() { AllocationCounter::countThisThread(); }
// The device restarts while it is set up; an engine thread that ends frees
// its own start record in the thread library, which is not the audio path.
void stopCountingThisThread() { AllocationCounter::countThisThread(false); }

bool waitForBlocks(const PassingCallback& callback, int blocks) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (callback.blocks.load() < blocks)
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

class ScriptedDeviceManager : public ::testing::Test {
protected:
    void SetUp() override {
        FakeAsioEngine::script = {};
        FakeAsioEngine::script.inputPattern = {1200, -3400, 5600, -7800};
        asiodevice::setAsioEngineMaker(&FakeAsioEngine::make);
    }
    void TearDown() override {
        FakeAsioEngine::script = {};
        asiodevice::setAsioEngineMaker(nullptr);
        FakeAsioEngine::takeLog();
    }
    juce::ScopedJuceInitialiser_GUI juceRunning;
};

TEST_F(ScriptedDeviceManager, TheAudioThreadNeitherAllocatesNorFreesWhileItStreams) {
    auto holder = devicemanager_test::makeOffsetHolder();
    SpecialAudioMgr manager(*holder);
    manager.playbackStageEnabled = true;
    manager.eqEnabled = true;
    manager.surroundMode = devicemanager::SurroundMode::Surround;
    manager.micDenoiseEnabled = true;
    PassingCallback graph, second;
    manager.addAudioCallback(&graph);

    // A first run, four channels each way and one callback. The stock JUCE
    // manager sizes a scratch buffer of its own in the first block a manager
    // runs (once per manager); this run gets that out of the way.
    ASSERT_EQ(manager.initialiseWithDefaultDevices(4, 4), "");
    ASSERT_TRUE(waitForBlocks(graph, 20));
    manager.closeAudioDevice();

    // The second run is wider (six inputs) and has a second callback, so the
    // graph input and the scratch of the added callbacks need more room than
    // the first run gave them: it must be made when the device starts.
    manager.addAudioCallback(&second);
    FakeAsioEngine::script.onThreadStart = &countThisAudioThread;
    FakeAsioEngine::script.onThreadEnd = &stopCountingThisThread;
    AllocationCounter::reset();
    const int eqPasses = devicemanager_test::offsetComponent(*holder, ComponentSlot::eq)->passes.load();
    const int denoisePasses = devicemanager_test::offsetComponent(*holder, ComponentSlot::denoise4)->passes.load();
    ASSERT_EQ(manager.initialiseWithDefaultDevices(6, 4), "");
    ASSERT_NE(manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(manager.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 6);
    // About two seconds of 240-sample blocks.
    ASSERT_TRUE(waitForBlocks(second, 400));
    const long allocations = AllocationCounter::counted();
    const long frees = AllocationCounter::freed();
    manager.closeAudioDevice();

    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
    // The whole chain ran on that thread.
    EXPECT_GE(graph.blocks.load(), 420);
    EXPECT_GT(devicemanager_test::offsetComponent(*holder, ComponentSlot::eq)->passes.load(), eqPasses + 300);
    EXPECT_GT(devicemanager_test::offsetComponent(*holder, ComponentSlot::denoise4)->passes.load(), denoisePasses + 300);
    EXPECT_GE(manager.stages().graphInput().getNumChannels(), 6);
}

} // namespace
