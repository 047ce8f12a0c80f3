// The headset in a real PipeWire session, as a desktop user gets it: the
// driver host on the software headset, PipeWire with WirePlumber and
// pipewire-pulse, and velorcn-pipewire between them. Nothing creates a
// node by hand: the sink and the source must appear, carry sound both ways
// for PipeWire and PulseAudio clients, and follow the headset and the host.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "LatencyReport.h"
#include "PipeWireSession.h"
#include "ProcessSpawn.h"
#include "RealHostProcess.h"
#include "Remeasure.h"
#include "ToneAnalysis.h"
#include "ToolRunner.h"
#include "audiofile/WavReader.h"
#include "audiofile/WavWriter.h"

namespace headset::pwtest {
namespace {

constexpr const char* kSink = "velorcn_output.USB_VID_3A7E_PID_4B03_K300000001";
constexpr const char* kSource = "velorcn_input.USB_VID_3A7E_PID_4B03_K300000001";
constexpr const char* kShownName = "K3 USB Gaming Headset";
constexpr double kSineRmsBelowPeak = 3.0103; // dB

off_t fileSize(const std::string& path) {
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 ? s.st_size : 0;
}

// PipeWire reaches a changed graph in its own time; every wait below is for
// a state the tools report, with this limit as a safety net.
bool eventually(const std::function<bool()>& condition) {
    return realhost::waitFor(condition, std::chrono::seconds(15));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class PipeWireBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(systemProgram("pipewire").empty()) << "pipewire is not installed (scripts/install-deps.sh)";
        session_ = std::make_unique<PipeWireSession>(folder_.path());
        std::string error;
        ASSERT_TRUE(session_->start(error)) << error;
        host_ = std::make_unique<realhost::RealHostProcess>(folder_.path() + "/state", session_->runtimeDir());
    }

    void TearDown() override {
        if (bridge_ > 0) {
            ::kill(bridge_, SIGTERM);
            int status = 0;
            ::waitpid(bridge_, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the bridge did not end cleanly";
        }
        if (host_ && host_->running()) host_->stop();
        host_.reset();
        session_.reset();
    }

    void startHost(const std::vector<std::string>& options) { ASSERT_TRUE(host_->start(options)) << host_->log(); }
    void startBridge() {
        bridge_ = testsupport::spawnProcessLogged(VELORCN_PIPEWIRE_PATH, {}, folder_.path() + "/bridge.log");
        ASSERT_GT(bridge_, 0);
    }
    bool bridgeRuns() const { return bridge_ > 0 && ::waitpid(bridge_, nullptr, WNOHANG) == 0; }

    static testsupport::ToolResult tool(const std::string& name, const std::vector<std::string>& args) {
        return testsupport::runTool(systemProgram(name), args);
    }
    pid_t spawn(const std::string& name, const std::vector<std::string>& args, const std::string& log) {
        return testsupport::spawnProcessLogged(systemProgram(name), args, folder_.path() + "/" + log);
    }
    static int reap(pid_t pid) {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    testsupport::ToolResult velorctl(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--runtime-dir", session_->runtimeDir()};
        all.insert(all.end(), args.begin(), args.end());
        return testsupport::runTool(VELORCTL_PATH, all);
    }

    // What PulseAudio clients see: both nodes listed by name.
    static bool headsetListed() {
        return contains(tool("pactl", {"list", "short", "sinks"}).output, kSink) &&
               contains(tool("pactl", {"list", "short", "sources"}).output, kSource);
    }
    static bool headsetGone() {
        return !contains(tool("pactl", {"list", "short", "sinks"}).output, kSink) &&
               !contains(tool("pactl", {"list", "short", "sources"}).output, kSource);
    }
    static bool sinkRunning() {
        for (const std::string& line : lines(tool("pactl", {"list", "short", "sinks"}).output))
            if (contains(line, kSink) && contains(line, "RUNNING")) return true;
        return false;
    }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return out;
    }

    std::string writeTone(const std::string& name, double seconds, double frequency, double dbfs) {
        const std::string path = folder_.path() + "/" + name;
        const auto samples = alsatest::sineWave(48000, 2, seconds, frequency, dbfs);
        audiofile::WavWriter w;
        EXPECT_TRUE(w.open(path, 48000, 2));
        EXPECT_TRUE(w.write(samples.data(), static_cast<uint32_t>(samples.size() / 2)));
        EXPECT_TRUE(w.close());
        return path;
    }
    static audiofile::WavAudio readWav(const std::string& path) {
        audiofile::WavAudio audio;
        std::string error;
        EXPECT_TRUE(audiofile::WavReader::readFile(path, audio, error)) << path << ": " << error;
        return audio;
    }

    realhost::TempFolder folder_;
    std::unique_ptr<PipeWireSession> session_;
    std::unique_ptr<realhost::RealHostProcess> host_;
    pid_t bridge_ = -1;
};

TEST(PipeWireBridgeCommandLine, BadOptionsAreRefusedWithTheUsageAndNoDaemonStopsItQuietly) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    };
    for (const Case& c : {Case{{"--bogus"}, 2, "unknown option '--bogus'"},
                          Case{{"--pcm"}, 2, "option --pcm needs a value"},
                          Case{{"--runtime-dir", ""}, 2, "needs a value"},
                          Case{{"--help"}, 0, "usage: velorcn-pipewire"}}) {
        SCOPED_TRACE(c.args.front());
        const auto r = testsupport::runTool(VELORCN_PIPEWIRE_PATH, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE(contains(r.output, c.says)) << r.output;
    }
    // No PipeWire daemon to reach: exit 1, saying so (systemd tries again).
    realhost::TempFolder empty;
    ::setenv("PIPEWIRE_RUNTIME_DIR", empty.path().c_str(), 1);
    const auto r = testsupport::runTool(VELORCN_PIPEWIRE_PATH, {"--runtime-dir", empty.path()});
    ::unsetenv("PIPEWIRE_RUNTIME_DIR");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(contains(r.output, "cannot connect to the PipeWire daemon")) << r.output;
}

TEST_F(PipeWireBridgeTest, TheHeadsetAppearsNamedAfterItselfAndFollowsUnplugReplugAndTheHost) {
    startBridge();
    // The bridge first, the host later: as at a login where PipeWire was quicker.
    startHost({});
    ASSERT_TRUE(eventually(headsetListed)) << tool("pactl", {"list", "short", "sinks"}).output;
    // As the sound settings show them.
    for (const char* kind : {"sinks", "sources"}) {
        const std::string listing = tool("pactl", {"list", kind}).output;
        EXPECT_TRUE(contains(listing, std::string("Description: ") + kShownName)) << listing;
    }
    const std::string status = tool("wpctl", {"status"}).output;
    EXPECT_TRUE(contains(status, kShownName)) << status;

    struct Step {
        const char* what;
        std::function<void()> act;
        bool present;
    };
    const Step steps[] = {
        {"unplug", [&] { EXPECT_EQ(velorctl({"unplug"}).exitCode, 0); }, false},
        {"replug", [&] { EXPECT_EQ(velorctl({"replug"}).exitCode, 0); }, true},
        {"host stops", [&] { EXPECT_TRUE(host_->stop()); }, false},
        {"host starts", [&] { startHost({}); }, true},
        // A host that dies leaves its folders behind: its hang-up is what tells.
        {"host killed", [&] { host_->stopWith(SIGKILL); }, false},
        {"host starts again", [&] { startHost({}); }, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_TRUE(eventually(s.present ? headsetListed : headsetGone)) << tool("pactl", {"list", "short", "sinks"}).output;
        EXPECT_TRUE(bridgeRuns());
    }
}

TEST_F(PipeWireBridgeTest, WhatPlaysThroughTheSinkReachesTheHeadphones) {
    startBridge();
    struct Case {
        const char* tool;
        std::vector<std::string> options;
    };
    for (const Case& c : {Case{"pw-play", {"--target", kSink}}, Case{"paplay", {"-d", kSink}}}) {
        SCOPED_TRACE(c.tool);
        const std::string phones = folder_.path() + "/phones.wav";
        startHost({"--headphones", "wav:" + phones});
        ASSERT_TRUE(eventually(headsetListed));
        std::vector<std::string> args = c.options;
        args.push_back(writeTone("tone.wav", 1.0, 440, -6));
        const auto played = tool(c.tool, args);
        EXPECT_EQ(played.exitCode, 0) << played.output;
        ASSERT_TRUE(host_->stop());

        const audiofile::WavAudio heard = readWav(phones);
        const alsatest::Tone t = alsatest::analyseTone(heard.samples, heard.channels, heard.sampleRate);
        // PipeWire plays at unity gain in the pin's format: level and pitch unchanged.
        EXPECT_NEAR(t.rmsDbfs, -6 - kSineRmsBelowPeak, 0.5);
        EXPECT_NEAR(t.frequencyHz, 440, 2);
        EXPECT_GT(t.frames, heard.sampleRate * 9 / 10);
        ASSERT_TRUE(eventually(headsetGone));
    }
}

TEST_F(PipeWireBridgeTest, WhatRecordsThroughTheSourceIsTheMicrophone) {
    startBridge();
    startHost({"--mic", "sine:1000:-6"});
    ASSERT_TRUE(eventually(headsetListed));
    struct Case {
        const char* tool;
        std::vector<std::string> options;
    };
    for (const Case& c : {Case{"pw-record", {"--target", kSource, "--rate", "48000", "--channels", "2", "--format", "s16"}},
                          Case{"parecord", {"-d", kSource, "--file-format=wav", "--rate=48000", "--channels=2", "--format=s16le"}}}) {
        SCOPED_TRACE(c.tool);
        const std::string take = folder_.path() + "/" + c.tool + ".wav";
        std::vector<std::string> args = c.options;
        args.push_back(take);
        const pid_t recorder = spawn(c.tool, args, std::string(c.tool) + ".log");
        ASSERT_GT(recorder, 0);
        // One second of sound in the file, then the recorder is stopped as a person does.
        const off_t oneSecond = 48000 * 4 + 44;
        EXPECT_TRUE(eventually([&] { return fileSize(take) > oneSecond; }));
        ::kill(recorder, SIGINT);
        EXPECT_GE(reap(recorder), 0);
        const audiofile::WavAudio audio = readWav(take);
        const alsatest::Tone t = alsatest::analyseTone(audio.samples, audio.channels, audio.sampleRate);
        EXPECT_NEAR(t.rmsDbfs, -6 - kSineRmsBelowPeak, 0.5);
        EXPECT_NEAR(t.frequencyHz, 1000, 5);
    }
}

TEST_F(PipeWireBridgeTest, AStreamAcrossAnUnplugLivesOnAndPlaysIntoTheHeadsetAgainAfterTheReplug) {
    startBridge();
    const std::string phones = folder_.path() + "/phones.wav";
    startHost({"--headphones", "wav:" + phones});
    ASSERT_TRUE(eventually(headsetListed));
    // Not pinned to the headset: it follows the default sink, as a desktop player does.
    const pid_t player = spawn("pw-play", {writeTone("long.wav", 8.0, 440, -6)}, "player.log");
    ASSERT_GT(player, 0);
    ASSERT_TRUE(eventually(sinkRunning));
    const off_t beforeUnplug = fileSize(phones);
    ASSERT_EQ(velorctl({"unplug"}).exitCode, 0);
    EXPECT_TRUE(eventually(headsetGone));
    EXPECT_EQ(::waitpid(player, nullptr, WNOHANG), 0) << "the player ended at the unplug";
    ASSERT_EQ(velorctl({"replug"}).exitCode, 0);
    EXPECT_TRUE(eventually(headsetListed));
    // Played on into the new headset, then ended by itself.
    EXPECT_TRUE(eventually(sinkRunning));
    EXPECT_EQ(reap(player), 0);
    EXPECT_TRUE(bridgeRuns());
    EXPECT_TRUE(session_->alive());
    ASSERT_TRUE(host_->stop());

    const audiofile::WavAudio heard = readWav(phones);
    const size_t replugFrame = static_cast<size_t>(beforeUnplug) / 4; // the headphones' frames so far, at least
    ASSERT_GT(heard.frameCount(), replugFrame);
    const std::vector<int16_t> after(heard.samples.begin() + static_cast<std::ptrdiff_t>(replugFrame * 2),
                                     heard.samples.end());
    const alsatest::Tone t = alsatest::analyseTone(after, 2, heard.sampleRate);
    EXPECT_NEAR(t.frequencyHz, 440, 2);
    EXPECT_NEAR(t.rmsDbfs, -6 - kSineRmsBelowPeak, 0.5);
}

TEST_F(PipeWireBridgeTest, RoundTripLatencyThroughPipeWireOnTheHeadsetsClock) {
    startBridge();
    // Impulses from the microphone, through the source, a PipeWire loop-back
    // and the sink, found again in the headphones by the host's probe, at
    // PipeWire's default quantum (1024 frames) and at a small one. A run in
    // which PipeWire itself reported late cycles says nothing about the
    // nodes: it is measured again.
    struct Case {
        const char* quantum; // clock.force-quantum; "0" leaves PipeWire's choice
        unsigned mostFrames; // well above what was measured, to catch a creep
    };
    for (const Case& c : {Case{"0", 4800}, Case{"256", 2880}}) {
        const std::string what = std::string("round trip at quantum ") + c.quantum;
        SCOPED_TRACE(what);
        remeasure::untilJudged(what, 3, [&](remeasure::Attempt& attempt) {
            // The probe counts the impulses sent from five seconds after the
            // host's start on, once the loop-back has long been linked; one
            // still on its way when the host stops may go unheard.
            const auto started = std::chrono::steady_clock::now();
            const auto counted = started + std::chrono::seconds(5);
            startHost({"--mic", "impulse:200", "--headphones", "probe", "--probe-after", "5000"});
            ASSERT_TRUE(eventually(headsetListed));
            EXPECT_EQ(tool("pw-metadata", {"-n", "settings", "0", "clock.force-quantum", c.quantum}).exitCode, 0);
            const pid_t loop = spawn("pw-loopback", {"--capture", kSource, "--playback", kSink}, "loopback.log");
            ASSERT_GT(loop, 0);
            ASSERT_TRUE(eventually(sinkRunning));
            const bool linkedInTime = std::chrono::steady_clock::now() < counted - std::chrono::milliseconds(500);
            const int lateBefore = session_->lateCycles();
            // Three seconds of impulses (15) after the start of the count: the
            // stream's length, not a wait for an answer.
            std::this_thread::sleep_until(counted + std::chrono::seconds(3));
            // The host first, so that every impulse it sent had a road back.
            ASSERT_TRUE(host_->stop());
            const int late = session_->lateCycles() - lateBefore;
            ::kill(loop, SIGTERM);
            reap(loop);
            ASSERT_TRUE(eventually(headsetGone));
            const auto report = realhost::LatencyReport::fromHostLog(host_->log());
            ASSERT_TRUE(report) << host_->log();
            std::printf("round trip through PipeWire, quantum %s: %s, late cycles %d\n", c.quantum,
                        report->cell().c_str(), late);
            if (!linkedInTime && !attempt.last())
                return attempt.spoiled("the loop-back ran only after the probe began to count");
            if (late > 0 && !attempt.last())
                return attempt.spoiled(std::to_string(late) + " late cycles reported by PipeWire");
            // Most impulses come back: on this 2-core machine under builds an
            // impulse or two of fifteen goes missing now and then without
            // PipeWire reporting a late cycle (docs/pipewire.md).
            EXPECT_GE(report->heard * 4, report->sent * 3) << report->cell() << "\n"
                                                           << host_->log();
            EXPECT_LT(report->median, c.mostFrames) << report->cell();
            RecordProperty(std::string("round_trip_quantum_") + c.quantum, report->cell());
        });
    }
}

} // namespace
} // namespace headset::pwtest
