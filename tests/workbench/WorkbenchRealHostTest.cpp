// The workbench on the real driver host (software headset in real time),
// with the real voice changer and the shipped effect library of the build:
// choosing an effect by its name changes what the system records from the
// microphone, and with monitoring on the headphones hear the effect too.
// Pitches are read by autocorrelation, frame by frame, so that a late block
// of the busy machine (a click or a short gap in the recording) does not move
// them.
#include "MessageLoop.h"
#include "RealHostProcess.h"
#include "ToolRunner.h"
#include "WorkbenchSupport.h"
#include "devicemanager/ApplicationAudioMgr.h"
#include "audiofile/WavReader.h"
#include "messages/MyMessage.h"
#include "workbench/MainHostWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

using namespace headset;

namespace {

using namespace std::chrono_literals;

constexpr double kRate = 48000;
constexpr double kToneHz = 220; // a steady "voice" on the microphone

std::vector<float> channel(const audiofile::WavAudio& audio, int c, size_t from, size_t to) {
    std::vector<float> out;
    for (size_t k = from; k < to && k < audio.frameCount(); ++k)
        out.push_back(audio.samples[k * audio.channels + size_t(c)] / 32768.0f);
    return out;
}

class WorkbenchRealHost : public ::testing::Test {
protected:
    // One second of the system's recording while the effect plays.
    double recordedFrequency(const std::string& name) {
        const std::string path = host.folder() + "/" + name + ".wav";
        const auto record = host.velorctl({"record", path, "--seconds", "1"});
        EXPECT_EQ(record.exitCode, 0) << record.output;
        audiofile::WavAudio audio;
        std::string error;
        EXPECT_TRUE(audiofile::WavReader::readFile(path, audio, error)) << error;
        // From a quarter second on: the effect has settled.
        const auto samples = channel(audio, 0, audio.frameCount() / 4, audio.frameCount());
        return workbench_test::tonePitch(samples, kRate);
    }
    void choose(const juce::String& name, int loadsBefore) {
        MyMessage::post(workbench.get(), MyMessage::Code::EffectChosen, name);
        auto& panel = workbench->getGraphDocument().getEditorPanel();
        ASSERT_TRUE(testloop::pumpUntil([&] { return panel.loadedEffects().size() > loadsBefore; }, 3s)) << name;
        testloop::pumpFor(1000ms); // the voice changer's latency and parameter smoothing
    }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    realhost::RealHostProcess host;
    components::ComponentPlugins comps;
    std::unique_ptr<devicemanager::SpecialAudioMgr> manager;
    std::unique_ptr<workbench::MainHostWindow> workbench;
};

TEST_F(WorkbenchRealHost, ChoosingAnEffectChangesTheRecordingAndTheMonitoredHeadphones) {
    const std::string phones = host.folder() + "/phones.wav";
    ASSERT_TRUE(host.start({"--mic", "sine:220:-12", "--headphones", "wav:" + phones})) << host.log();
    const juce::File built(BUILT_DIR);
    comps.loadComponentPlugins(built);
    ASSERT_NE(comps.get(components::ComponentSlot::voiceChanger), nullptr) << "Manipulator not in " << BUILT_DIR;

    manager = std::make_unique<devicemanager::SpecialAudioMgr>(comps);
    manager->micDenoiseEnabled = false; // a steady tone is what a de-noiser removes
    workbench::WorkbenchSetup setup;
    setup.applicationFolder = built;
    setup.key = graph::GraphFileKey::forApplication(built);
    setup.components = &comps;
    ASSERT_TRUE(setup.key.isValid()) << setup.key.error();
    workbench = std::make_unique<workbench::MainHostWindow>(*manager, nullptr, setup);

    manager->playbackStageEnabled = true;
    manager->surroundMode = devicemanager::SurroundMode::PlainPlaybackStage;
    ASSERT_EQ(manager->initialiseWithDefaultDevices(4, 4), "") << host.log();
    choose("default", 0);
    const double plain = recordedFrequency("plain");
    EXPECT_NEAR(plain, kToneHz, 3.0) << "the plain voice records the microphone";

    choose(juce::String::fromUTF8("变声/男变女"), 1);
    const double raised = recordedFrequency("raised");
    EXPECT_NEAR(12.0 * std::log2(raised / plain), 5.0, 0.5) << raised << " Hz: five semitones up";

    // Monitoring on: the headphones hear what is recorded.
    ASSERT_EQ(host.velorctl({"set", "monitor", "1"}).exitCode, 0);
    testloop::pumpFor(1500ms);
    choose(juce::String::fromUTF8("变声/女变男"), 2);
    const double lowered = recordedFrequency("lowered");
    EXPECT_NEAR(12.0 * std::log2(lowered / plain), -5.0, 0.5) << lowered << " Hz: five semitones down";
    ASSERT_TRUE(host.stop()) << host.log();
    manager->closeAudioDevice();

    audiofile::WavAudio heard;
    std::string error;
    ASSERT_TRUE(audiofile::WavReader::readFile(phones, heard, error)) << error;
    // The last second of the headphones: the lowered voice, monitored.
    const size_t end = heard.frameCount();
    ASSERT_GT(end, size_t(2 * kRate));
    const auto last = channel(heard, 0, end - size_t(1.2 * kRate), end - size_t(0.2 * kRate));
    const double monitored = workbench_test::tonePitch(last, kRate);
    std::printf("pitch: plain %.2f Hz, raised %.2f Hz, lowered %.2f Hz, monitored %.2f Hz\n", plain, raised, lowered,
                monitored);
    EXPECT_NEAR(12.0 * std::log2(monitored / plain), -5.0, 0.5) << monitored << " Hz in the headphones";
}

} // namespace
