// The whole application audio path with the real component plug-ins: a
// tone played into the driver's render endpoint goes through the link and
// the manager's playback stage (EQ component, virtual 7.1) into the
// software headphones, and the microphone goes through the callback back to
// the driver's capture endpoint.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include <juce_audio_formats/juce_audio_formats.h>

#include "LevelMeter.h"
#include "MessageLoop.h"
#include "RealHostProcess.h"
#include "ToolRunner.h"
#include "components/ComponentPlugins.h"
#include "devicemanager/ApplicationAudioMgr.h"
#include "audiofile/WavReader.h"

using namespace headset;

namespace {

using namespace std::chrono_literals;
using components::ComponentSlot;
using devicemanager::SpecialAudioMgr;

constexpr int kRate = 48000;
constexpr double kToneHz = 1000.0; // the centre of EQ band 7
constexpr int kBoostedBand = 7;
constexpr float kBoostValue = 0.75f; // band gain in dB = value * 48 - 24: +12 dB
constexpr float kFlatValue = 0.5f;
constexpr double kPhaseSeconds = 2.5;

// A stereo tone in the left channel only, -20 dBFS.
bool writeLeftTone(const juce::File& file, double seconds) {
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), kRate, 2, 16, {}, 0));
    if (!writer) return false;
    const int frames = int(seconds * kRate);
    juce::AudioBuffer<float> audio(2, frames);
    audio.clear();
    for (int i = 0; i < frames; ++i)
        audio.setSample(0, i, float(0.1 * std::sin(2.0 * juce::MathConstants<double>::pi * kToneHz * i / kRate)));
    return writer->writeFromAudioSampleBuffer(audio, 0, frames);
}

double rms(const audiofile::WavAudio& audio, int channel, size_t from, size_t to) {
    double squares = 0;
    for (size_t k = from; k < to; ++k) {
        const double s = audio.samples[k * audio.channels + size_t(channel)] / 32768.0;
        squares += s * s;
    }
    return to > from ? std::sqrt(squares / double(to - from)) : 0.0;
}

double decibels(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-9)); }

class EndToEnd : public ::testing::Test {
protected:
    juce::ScopedJuceInitialiser_GUI juceRunning;
    realhost::RealHostProcess host;
};

TEST_F(EndToEnd, PlaybackIsEqualisedAndSpreadOnTheWayToTheHeadphonesAndTheMicrophoneReachesTheRecording) {
    const std::string phones = host.folder() + "/phones.wav";
    ASSERT_TRUE(host.start({"--mic", "sine:1000:-6", "--headphones", "wav:" + phones})) << host.log();
    ASSERT_EQ(host.velorctl({"set", "process-music", "1"}).exitCode, 0);

    components::ComponentPlugins comps;
    comps.loadComponentPlugins(juce::File(BUILT_DIR));
    ASSERT_NE(comps.get(ComponentSlot::eq), nullptr) << "EQ2 not found in " << BUILT_DIR << "/comps";
    comps.setParameter(ComponentSlot::eq, kBoostedBand, kFlatValue);

    SpecialAudioMgr manager(comps);
    devicemanager_test::LevelMeter passThrough;
    manager.addAudioCallback(&passThrough);
    manager.micDenoiseEnabled = false; // a steady tone is what a de-noiser removes
    manager.playbackStageEnabled = true;
    manager.eqEnabled = true;
    manager.surroundMode = devicemanager::SurroundMode::Off;
    ASSERT_EQ(manager.initialiseWithDefaultDevices(4, 4), "") << host.log();
    ASSERT_TRUE(testloop::pumpUntil([&] { return passThrough.blocks > 20; }, 3s));

    // The microphone, through the callback's outputs 0-1, in the system's recording.
    const std::string recorded = host.folder() + "/recorded.wav";
    const auto record = host.velorctl({"record", recorded, "--seconds", "1"});
    ASSERT_EQ(record.exitCode, 0) << record.output;

    // Three phases of the played tone: flat, band 7 raised 12 dB, flat with surround.
    const juce::File tone(host.folder() + "/tone.wav");
    ASSERT_TRUE(writeLeftTone(tone, 3 * kPhaseSeconds + 0.5));
    testsupport::ToolResult played;
    std::thread player([&] { played = host.velorctl({"play", tone.getFullPathName().toStdString()}); });
    testloop::pumpFor(std::chrono::milliseconds(int(kPhaseSeconds * 1000)));
    comps.setParameter(ComponentSlot::eq, kBoostedBand, kBoostValue);
    testloop::pumpFor(std::chrono::milliseconds(int(kPhaseSeconds * 1000)));
    comps.setParameter(ComponentSlot::eq, kBoostedBand, kFlatValue);
    manager.surroundMode = devicemanager::SurroundMode::Surround;
    player.join();
    ASSERT_EQ(played.exitCode, 0) << played.output;
    ASSERT_TRUE(host.stop()) << host.log();
    manager.closeAudioDevice();

    audiofile::WavAudio mic;
    std::string error;
    ASSERT_TRUE(audiofile::WavReader::readFile(recorded, mic, error)) << error;
    ASSERT_GT(mic.frameCount(), size_t(kRate / 2));
    const double micLevel = rms(mic, 0, mic.frameCount() / 4, mic.frameCount());
    EXPECT_NEAR(decibels(micLevel), -6.0 - 3.0, 3.0) << "the -6 dBFS sine (RMS 3 dB lower) in the recording";

    audiofile::WavAudio heard;
    ASSERT_TRUE(audiofile::WavReader::readFile(phones, heard, error)) << error;
    ASSERT_EQ(heard.channels, 2);
    // Phases counted from the tone's onset, measured in their middle second.
    size_t onset = 0;
    while (onset < heard.frameCount() && std::abs(heard.samples[2 * onset]) < 300) ++onset;
    ASSERT_LT(onset + size_t(3 * kPhaseSeconds * kRate), heard.frameCount()) << "the tone never arrived in full";
    const auto phase = [&](int n, int channel) {
        const size_t start = onset + size_t((n * kPhaseSeconds + 0.75) * kRate);
        return rms(heard, channel, start, start + kRate);
    };
    const double flatLeft = phase(0, 0), boostedLeft = phase(1, 0), surroundLeft = phase(2, 0);
    EXPECT_NEAR(decibels(flatLeft), -20.0 - 3.0, 6.0) << "the played tone's level, give or take the volumes";
    EXPECT_LT(phase(0, 1), flatLeft * 0.01) << "without surround the right ear hears nothing of a left tone";
    EXPECT_NEAR(decibels(boostedLeft / flatLeft), 12.0, 1.5) << "EQ band 7 raised 12 dB";
    EXPECT_GT(phase(2, 1), surroundLeft * 0.1) << "virtual 7.1 brings the left tone to the right ear";
}

} // namespace
