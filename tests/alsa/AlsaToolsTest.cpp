// The ALSA tools against the real host through the plug-in: what aplay
// plays reaches the headphones as it was, arecord takes the microphone,
// and a missing or vanishing host ends them with a clear error.
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "AlsaFixture.h"
#include "ToneAnalysis.h"
#include "audiofile/WavReader.h"

namespace headset::alsatest {
namespace {

// A sine's RMS is its peak divided by √2, which is 20·log10(√2) ≈ 3.0103 dB below the peak. A tone
// peaking at −6 dBFS is therefore expected near −9.01 dB RMS.
constexpr double kSineRmsBelowPeak = 3.0103; // dB

// A read failure is recorded as a non-fatal test failure naming the path and the reader's error.
// The audio is still returned, so the checks that follow run against whatever the reader left in
// it.
audiofile::WavAudio readWav(const std::string& path) {
    audiofile::WavAudio audio;
    std::string error;
    EXPECT_TRUE(audiofile::WavReader::readFile(path, audio, error)) << path << ": " << error;
    return audio;
}

// Returns 0 when stat fails, so a missing file reads as empty instead of aborting. This lets it
// both poll a growing recording and check that an installed file exists.
off_t fileSize(const std::string& path) {
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 ? s.st_size : 0;
}

class AlsaToolsTest : public AlsaFixture {
protected:
    // The fixture's own setup runs first. Every test here is then skipped when either aplay or
    // arecord is missing.
    void SetUp() override {
        AlsaFixture::SetUp();
        if (!haveTool("aplay") || !haveTool("arecord")) GTEST_SKIP() << "alsa-utils not installed";
    }
};

TEST_F(AlsaToolsTest, AplayOfAToneReachesTheHeadphonesWithItsLevelFrequencyAndLength) {
    struct Case {
        const char* device;
        uint32_t rate, channels;
        double frequency;
    };
    // The raw PCM takes the pin's own format; velorcn converts anything else.
    for (const Case& c : {Case{"velorcn_raw", 48000, 2, 1000}, Case{"velorcn", 22050, 1, 440},
                          Case{"velorcn", 48000, 2, 3000}}) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.rate) + " Hz");
        const std::string phones = folder() + "/phones.wav";
        // Each case starts its own host with the headphones written to phones.wav. That host is
        // stopped before the file is read.
        startHost({"--mic", "silence", "--headphones", "wav:" + phones});
        const double seconds = 0.5;
        // The tone is written at the case's own rate and channel count. The 22050 Hz mono case
        // goes through the converting PCM, and the raw PCM gets 48 kHz stereo.
        const std::string tone = writeWav("tone.wav", sineWave(c.rate, c.channels, seconds, c.frequency, -6),
                                          c.rate, c.channels);
        const ToolResult play = tool("aplay", {"-q", "-D", c.device, tone});
        EXPECT_EQ(play.exitCode, 0) << play.output;
        stopHost();

        const audiofile::WavAudio heard = readWav(phones);
        const Tone t = analyseTone(heard.samples, heard.channels, heard.sampleRate);
        EXPECT_NEAR(t.rmsDbfs, -6 - kSineRmsBelowPeak, 0.3);
        // The tolerance is 0.5% of the frequency: ±2.2 Hz at 440 Hz and ±15 Hz at 3000 Hz.
        EXPECT_NEAR(t.frequencyHz, c.frequency, c.frequency * 0.005);
        // Drained to the last sample: the whole half second, within a few
        // samples of the sine's quiet ends (and the converter's edges).
        EXPECT_NEAR(static_cast<double>(t.frames), seconds * heard.sampleRate, 48.0);
    }
}

TEST_F(AlsaToolsTest, ArecordTakesTheMicrophoneInThePinsFormatOrConverted) {
    startHost({"--mic", "sine:1000:-6"});
    struct Case {
        const char* device;
        std::vector<std::string> format;
        uint32_t rate, channels;
    };
    // The raw case spells out S16_LE stereo at 48000 Hz, and "cd" is arecord's 16-bit stereo 44100
    // Hz. The last case names only format and rate, so arecord's default of one channel applies.
    for (const Case& c : {Case{"velorcn_raw", {"-f", "S16_LE", "-c", "2", "-r", "48000"}, 48000, 2},
                          Case{"velorcn", {"-f", "cd"}, 44100, 2}, Case{"velorcn", {"-f", "S16_LE", "-r", "16000"}, 16000, 1}}) {
        SCOPED_TRACE(c.device + (" " + std::to_string(c.rate)));
        const std::string path = folder() + "/take.wav";
        // "-d 1" records one second. The format options are inserted before the path, which must
        // come last.
        std::vector<std::string> args = {"-q", "-D", c.device, "-d", "1"};
        args.insert(args.end(), c.format.begin(), c.format.end());
        args.push_back(path);
        const ToolResult rec = tool("arecord", args);
        // The file is only read if arecord succeeded.
        ASSERT_EQ(rec.exitCode, 0) << rec.output;
        const audiofile::WavAudio take = readWav(path);
        EXPECT_EQ(take.sampleRate, c.rate);
        EXPECT_EQ(take.channels, c.channels);
        // One second at the requested rate means the frame count equals the rate, e.g. 16000
        // frames at 16 kHz.
        EXPECT_EQ(take.frameCount(), c.rate); // one second, no gaps
        const Tone t = analyseTone(take.samples, take.channels, take.sampleRate);
        EXPECT_NEAR(t.rmsDbfs, -6 - kSineRmsBelowPeak, 0.5);
        EXPECT_NEAR(t.frequencyHz, 1000, 5);
    }
}

// No host is started here. Both tools must fail at open, and their output must name the host and
// ask whether it is running.
TEST_F(AlsaToolsTest, WithoutAHostBothToolsSayWhyAtOpen) {
    const std::string tone = writeWav("tone.wav", sineWave(48000, 2, 0.1, 1000, -6), 48000, 2);
    for (const ToolResult& r : {tool("aplay", {"-D", "velorcn", tone}),
                                tool("arecord", {"-D", "velorcn", "-d", "1", folder() + "/x.wav"})}) {
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.output.find("brimvolta-velorcn"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("is it running?"), std::string::npos) << r.output;
    }
}

TEST_F(AlsaToolsTest, AnUnplugEndsARecordingAndAReplugRecordsAgain) {
    startHost({"--mic", "sine:1000:-6"});
    const std::string path = folder() + "/long.wav", log = folder() + "/arecord.log";
    // Runs in the background with a 60 s limit, so it is still recording when the unplug comes.
    // Its output goes to the log for the checks below.
    const pid_t rec = spawn("arecord", {"-D", "velorcn_raw", "-f", "S16_LE", "-c", "2", "-r", "48000", "-d", "60", path}, log);
    ASSERT_GT(rec, 0);
    // A quarter of a second recorded: it is streaming.
    ASSERT_TRUE(eventually([&] { return fileSize(path) > 44 + 48000; }));
    EXPECT_EQ(velorctl({"unplug"}).exitCode, 0);
    // Exit status 1 shows arecord ended on the unplug rather than running out its 60 seconds.
    EXPECT_EQ(reap(rec), 1);
    std::ifstream file(log);
    const std::string said((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("No such device"), std::string::npos) << said;
    EXPECT_NE(said.find("the headset was removed"), std::string::npos) << said;

    // After the replug, a fresh one-second recording through the converting PCM must succeed.
    EXPECT_EQ(velorctl({"replug"}).exitCode, 0);
    const ToolResult again = tool("arecord", {"-q", "-D", "velorcn", "-d", "1", "-f", "cd", folder() + "/again.wav"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
}

TEST_F(AlsaToolsTest, AHostThatStopsEndsPlaybackWithoutAHang) {
    startHost({"--mic", "silence"});
    // The 30 s tone keeps aplay playing long after the host is stopped. Its exit status 1 then
    // shows it ended instead of hanging.
    const std::string tone = writeWav("long.wav", sineWave(48000, 2, 30, 440, -12), 48000, 2);
    const std::string log = folder() + "/aplay.log";
    const pid_t play = spawn("aplay", {"-D", "velorcn_raw", tone}, log);
    ASSERT_GT(play, 0);
    // aplay names the file once its PCM is open.
    ASSERT_TRUE(eventually([&] {
        std::ifstream file(log);
        const std::string said((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return said.find("Playing WAVE") != std::string::npos;
    }));
    EXPECT_EQ(stopHost(), 0);
    EXPECT_EQ(reap(play), 1);
}

TEST_F(AlsaToolsTest, InstallPutsTheModuleAndItsConfigurationWhereLibasoundLooks) {
    const std::string root = folder() + "/root";
    ::setenv("DESTDIR", root.c_str(), 1);
    // DESTDIR stages the install under the test folder and is unset straight after. The paths
    // checked are the configured absolute directories prefixed by that root.
    const ToolResult install = testsupport::runTool(CMAKE_COMMAND, {"--install", CMAKE_BINARY_DIR, "--component", "alsa"});
    ::unsetenv("DESTDIR");
    ASSERT_EQ(install.exitCode, 0) << install.output;
    const std::string module = std::string(ALSA_PLUGIN_DIR) + "/libasound_module_pcm_velorcn.so";
    const std::string snippet = std::string(ALSA_CONF_DIR) + "/50-velorcn.conf";
    EXPECT_GT(fileSize(root + module), 0) << module;
    std::ifstream file(root + snippet);
    const std::string conf((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The snippet must name the module by its final absolute path, not the staged one.
    EXPECT_NE(conf.find("lib \"" + module + "\""), std::string::npos) << conf;
    // The installed snippet defines both PCMs for libasound's own listing.
    ::setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + root + snippet).c_str(), 1);
    const ToolResult listing = tool("aplay", {"-L"});
    // Each name must be followed by its description on the next line, indented four spaces.
    EXPECT_NE(listing.output.find("velorcn_raw\n    Headset, native format (velorcn)"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("velorcn\n    Headset (velorcn)"), std::string::npos) << listing.output;
}

} // namespace
} // namespace headset::alsatest
