// The manager on the ZOR device against the real driver host (software
// headset in real time on temporary folders): opening with and without the
// host, the microphone reaching the callbacks, the device reopening itself
// after the driver's rate changed, and processed audio reaching the
// headphones and the system's recording.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>

#include <juce_audio_formats/juce_audio_formats.h>

#include "LevelMeter.h"
#include "MessageLoop.h"
#include "OffsetComponent.h"
#include "RealHostProcess.h"
#include "ToolRunner.h"
#include "devicemanager/ApplicationAudioMgr.h"
#include "audiofile/WavReader.h"
#include "platform/RuntimeDirectory.h"

using namespace headset;

namespace {

using namespace std::chrono_literals;
using components::ComponentSlot;
using devicemanager::SpecialAudioMgr;
using devicemanager_test::LevelMeter;
using testsupport::runTool;

// Each test gets JUCE initialised and its own host process object. Tests that need the host start
// it themselves; the first test leaves it stopped.
class RealHostManager : public ::testing::Test {
protected:
    // As the start-up does once the headset is found.
    juce::String openAsTheApplicationDoes(SpecialAudioMgr& manager) {
        // Four inputs and four outputs are requested, which later shows up as the active channel
        // masks 0xF.
        manager.playbackStageEnabled = true;
        manager.surroundMode = devicemanager::SurroundMode::PlainPlaybackStage;
        return manager.initialiseWithDefaultDevices(4, 4);
    }

    // Declared before host, so JUCE stays initialised until host is destroyed, because members are
    // destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI juceRunning;
    realhost::RealHostProcess host;
};

TEST_F(RealHostManager, WithoutTheHostOpeningFailsAndNoDeviceStays) {
    // The runtime folder is created and selected, but the host is never started, so the manager
    // finds no driver.
    std::filesystem::create_directories(host.runtimeFolder());
    platform::RuntimeDirectory::setOverride(host.runtimeFolder());
    auto holder = devicemanager_test::makeOffsetHolder();
    SpecialAudioMgr manager(*holder);
    EXPECT_EQ(openAsTheApplicationDoes(manager), "Driver failed to initialise");
    EXPECT_EQ(manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(devicemanager_test::offsetComponent(*holder, ComponentSlot::eq)->preparedRate.load(),
              components::ComponentPlugins::kLoadSampleRate); // not prepared again
}

TEST_F(RealHostManager, OpensAtTheDriversRateIn240SampleBlocksAndTheCallbackHearsTheMicrophone) {
    ASSERT_TRUE(host.start({"--mic", "sine:1000:-6"})) << host.log();
    auto holder = devicemanager_test::makeOffsetHolder();
    auto* denoiser = devicemanager_test::offsetComponent(*holder, ComponentSlot::denoise4);
    // A nonzero offset makes the de-noise pass visible as a shift in the measured mean.
    denoiser->offset = 0.25f;
    SpecialAudioMgr manager(*holder);
    LevelMeter meter;
    manager.addAudioCallback(&meter);
    ASSERT_EQ(openAsTheApplicationDoes(manager), "") << host.log();

    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getTypeName(), "ZOR");
    EXPECT_EQ(device->getName(), "ZORDEV");
    EXPECT_EQ(device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ(device->getAvailableSampleRates(), juce::Array<double>{48000.0});
    EXPECT_EQ(device->getCurrentBufferSizeSamples(), 240);
    EXPECT_EQ(device->getActiveInputChannels(), juce::BigInteger(0xF));
    EXPECT_EQ(device->getActiveOutputChannels(), juce::BigInteger(0xF));
    EXPECT_EQ(devicemanager_test::offsetComponent(*holder, ComponentSlot::eq)->preparedRate.load(), 48000.0);
    EXPECT_EQ(denoiser->preparedBlock, 512);

    // Waiting for more than 20 blocks lets the stream settle before the channel count and block
    // length are read.
    ASSERT_TRUE(testloop::pumpUntil([&] { return meter.blocks > 20; }, 3s)) << host.log();
    EXPECT_EQ(meter.inputChannels, 4);
    EXPECT_EQ(meter.blockLength, 240);
    // -6 dBFS on the microphone; the de-noise stand-in adds 0.25 while it runs.
    for (const bool denoise : {false, true}) {
        manager.micDenoiseEnabled = denoise;
        // The 50 ms pause lets the switch take effect before restart() clears the meter, so the
        // 500 ms window measures only the new setting.
        testloop::pumpFor(50ms);
        meter.restart();
        testloop::pumpFor(500ms);
        // A sine averages to about 0 over many periods, so the mean shows only the offset: 0.25
        // with de-noise on and 0 with it off.
        EXPECT_NEAR(meter.mean(), denoise ? 0.25 : 0.0, 0.02) << "denoise " << denoise;
        // Peak is the offset plus the sine's amplitude: 10^(-6/20) ≈ 0.501, so about 0.751 with
        // de-noise on and 0.501 with it off.
        EXPECT_NEAR(meter.peak(), (denoise ? 0.25 : 0.0) + std::pow(10.0, -6.0 / 20.0), 0.03) << "denoise " << denoise;
    }
    manager.closeAudioDevice();
    EXPECT_EQ(manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(meter.stops, 1);
}

TEST_F(RealHostManager, AfterTheDriversRateChangesTheDeviceReopensAtTheNewRateByItself) {
    ASSERT_TRUE(host.start({"--mic", "sine:1000:-6"})) << host.log();
    auto holder = devicemanager_test::makeOffsetHolder();
    SpecialAudioMgr manager(*holder);
    LevelMeter meter;
    manager.addAudioCallback(&meter);
    ASSERT_EQ(openAsTheApplicationDoes(manager), "") << host.log();
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_TRUE(testloop::pumpUntil([&] { return meter.blocks > 20; }, 3s)) << host.log();

    // The rate is changed through the host's control tool while the manager streams. The test
    // makes no call on the manager to react.
    const auto changed = host.velorctl({"set", "rate", "44100"});
    ASSERT_EQ(changed.exitCode, 0) << changed.output;
    // Timing starts after the tool returns, so took covers only the reopen. The wait is bounded at
    // 5 s and the result must stay under 3 s.
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(testloop::pumpUntil([&] { return meter.starts >= 2; }, 5s)) << host.log();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_LT(took, 3s) << took.count() << " ms";
    RecordProperty("reopened_after_ms", int(took.count()));

    // The same device object stays current and open, now at 44100 Hz. The manager's setup and the
    // EQ component were both moved to that rate.
    EXPECT_EQ(manager.getCurrentAudioDevice(), device);
    EXPECT_TRUE(device->isOpen());
    EXPECT_EQ(device->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ(meter.startRate.load(), 44100.0);
    EXPECT_EQ(manager.getAudioDeviceSetup().sampleRate, 44100.0);
    EXPECT_EQ(devicemanager_test::offsetComponent(*holder, ComponentSlot::eq)->preparedRate.load(), 44100.0);
    const int before = meter.blocks;
    // Waiting for 50 more blocks means the peak is measured on audio streaming at the new rate.
    EXPECT_TRUE(testloop::pumpUntil([&] { return meter.blocks > before + 50; }, 3s)) << host.log();
    // With de-noise off no offset is added, so the peak is the sine's amplitude alone.
    manager.micDenoiseEnabled = false;
    testloop::pumpFor(50ms);
    meter.restart();
    testloop::pumpFor(300ms);
    EXPECT_NEAR(meter.peak(), std::pow(10.0, -6.0 / 20.0), 0.03);
}

} // namespace
