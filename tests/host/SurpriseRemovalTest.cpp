// The headset pulled out while its endpoints stream: clients learn it at
// once from the requests they have out, end with a message and a non-zero
// exit, and the host keeps nothing of theirs, however often it happens.
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "HostFixture.h"
#include "protocol/PinFormat.h"
#include "protocol/Pins.h"
#include "ProcessSpawn.h"
#include "audiofile/WavReader.h"
#include "audiofile/WavWriter.h"

namespace headset::hosttest {
namespace {

namespace fs = std::filesystem;
using protocol::host::HostControlCommand;
using protocol::host::PinMessage;
using realhost::waitFor;

// Turns a PinMessage enumerator into the 16-bit message type that HostClient::call and
// HostClient::send take as their first argument.
constexpr uint16_t type(PinMessage m) { return static_cast<uint16_t>(m); }

// Counts the entries under /proc/<pid>/fd, one per open descriptor. The error_code overloads never
// throw: an error on opening or advancing ends the loop, so a vanished process gives 0 or a
// partial count.
size_t openDescriptors(pid_t pid) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The exit code of a child, waited for up to `timeout`; -1 if it still runs
// (it is killed then).
int exitCodeWithin(pid_t pid, std::chrono::milliseconds timeout) {
    int status = 0;
    // waitpid with WNOHANG returns the pid only once the child has ended, and that call also reaps
    // it. On timeout the child is killed and reaped with a blocking waitpid, so no zombie is left
    // behind.
    if (!waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    // A child ended by a signal also gives -1, so callers cannot tell that apart from a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SurpriseRemovalTest : public HostFixture {
protected:
    // The host keeps its state and runtime folders in the fixture's folder. Its microphone is a
    // sine source, and its headphones write to phones.wav, which the tests read to see what was
    // rendered.
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        host_ = std::make_unique<HostProcess>(folder_.path() + "/state", folder_.path() + "/run");
        startHost({"--mic", "sine:1000:-6", "--headphones", "wav:" + phones()});
    }
    std::string phones() const { return folder_.path() + "/phones.wav"; }
    // Each call opens a fresh connection to the host control socket under the published runtime
    // root. The checks are EXPECT, not ASSERT, so a failed connect or call is recorded but
    // reply.status is still returned.
    NtStatus hostControl(HostControlCommand command) {
        HostClient client;
        std::string error;
        EXPECT_TRUE(client.connect(discovery::publishRoot(host_->runtimeFolder()) + "/" +
                                       protocol::host::kHostControlSocket,
                                   error))
            << error;
        Completion reply;
        EXPECT_TRUE(client.call(protocol::host::kHostControlMessage, static_cast<uint32_t>(command), {}, 0, reply));
        return reply.status;
    }
    // --runtime-dir comes first so velorctl finds this host. The child's output goes to `log`, and
    // callers check the returned pid is positive.
    pid_t spawnVelorctl(const std::vector<std::string>& args, const std::string& log) {
        std::vector<std::string> all = {"--runtime-dir", host_->runtimeFolder()};
        all.insert(all.end(), args.begin(), args.end());
        return testsupport::spawnProcessLogged(VELORCTL_PATH, all, log);
    }
};

TEST_F(SurpriseRemovalTest, RecordAndPlayCutOffByAnUnplugEndWithAMessageAndKeepTheRecording) {
    // A minute of tone to play, a minute to record: both still run when the
    // headset goes.
    const std::string tone = folder_.path() + "/tone.wav";
    {
        audiofile::WavWriter w;
        ASSERT_TRUE(w.open(tone, 48000, 2));
        // One second of interleaved stereo is 2 * 48000 samples. The integer division i / 2 gives
        // both samples of a frame the same index, so left and right are identical. Writing it 60
        // times makes the minute.
        std::vector<int16_t> samples(2 * 48000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440.0 * double(i / 2) / 48000));
        for (int s = 0; s < 60; ++s) ASSERT_TRUE(w.write(samples.data(), 48000));
        ASSERT_TRUE(w.close());
    }
    const std::string recording = folder_.path() + "/rec.wav";
    // Both jobs are asked for a minute, far longer than the test waits, so the unplug is what ends
    // them.
    const pid_t record = spawnVelorctl({"record", recording, "--seconds", "60"}, folder_.path() + "/record.log");
    const pid_t play = spawnVelorctl({"play", tone}, folder_.path() + "/play.log");
    ASSERT_GT(record, 0);
    ASSERT_GT(play, 0);
    // Streaming for certain: the recording grows and the tone reaches the headphones.
    EXPECT_TRUE(waitFor([&] { return fs::exists(recording) && fs::file_size(recording) > 44 + 19200; },
                        std::chrono::seconds(10)));
    EXPECT_TRUE(waitFor(
        [&] {
            const std::string text = fileText(phones());
            // Any non-zero byte after the header means rendered audio, not silence, has reached
            // the headphone file.
            return text.size() > 44 && text.find_first_not_of('\0', 44) != std::string::npos;
        },
        std::chrono::seconds(10)));

    EXPECT_EQ(hostControl(HostControlCommand::Unplug), NtStatus::Success);
    // Exit code 3 is the code velorctl gives when it finds no device (see VelorctlTest). Each log
    // is printed if the check fails.
    EXPECT_EQ(exitCodeWithin(record, std::chrono::seconds(5)), 3) << fileText(folder_.path() + "/record.log");
    EXPECT_EQ(exitCodeWithin(play, std::chrono::seconds(5)), 3) << fileText(folder_.path() + "/play.log");
    const std::string recordLog = fileText(folder_.path() + "/record.log");
    const std::string playLog = fileText(folder_.path() + "/play.log");
    EXPECT_NE(recordLog.find("recording ended: the headset was removed (STATUS_DEVICE_REMOVED)"), std::string::npos)
        << recordLog;
    EXPECT_NE(playLog.find("playback ended: the headset was removed (STATUS_DEVICE_REMOVED)"), std::string::npos)
        << playLog;
    // What was recorded before the removal is a valid file.
    audiofile::WavAudio audio;
    std::string error;
    ASSERT_TRUE(audiofile::WavReader::readFile(recording, audio, error)) << error;
    // More than 4800 frames is more than 100 ms at 48 kHz, which matches the growth the test
    // waited for before the unplug.
    EXPECT_GT(audio.frameCount(), 4800u);

    EXPECT_EQ(hostControl(HostControlCommand::Replug), NtStatus::Success);
    // After the replug the device comes back not stopped.
    EXPECT_EQ(state().stopped, 0u);
}

// Each cycle: a recording in flight and an application's link with its
// watch parked, then the headset pulled out and plugged in again. The host's
// open descriptors come back to their count once the clients are gone.
TEST_F(SurpriseRemovalTest, DescriptorsReturnToTheirCountAfterManyUnplugsWhileStreaming) {
    // The baseline is taken after SetUp started the host and before any client connects, so it
    // holds only the host's own descriptors.
    const size_t baseline = openDescriptors(host_->pid());
    ASSERT_GT(baseline, 0u);
    constexpr int kCycles = 40;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // The clients are declared inside the loop, so their connections close at the end of each
        // cycle. The host must release every descriptor that belonged to them.
        HostClient recorder, app;
        connectMain(recorder);
        connectControl(app);
        Completion reply;
        ASSERT_TRUE(recorder.call(type(PinMessage::PinOpen), protocol::wireValue(protocol::PinId::Capture), protocol::pinformat::makePcmFormat(2, 16, 48000),
                                  protocol::host::kPinFormatBytes, reply));
        ASSERT_EQ(reply.status, NtStatus::Success);
        // Acquire, then Pause, then Run walks the capture pin into streaming, and each step must
        // succeed.
        for (protocol::PinState s : {protocol::PinState::Acquire, protocol::PinState::Pause, protocol::PinState::Run}) {
            ASSERT_TRUE(recorder.call(type(PinMessage::PinSetState), protocol::wireValue(s), {}, 8, reply));
            ASSERT_EQ(reply.status, NtStatus::Success);
        }
        std::vector<uint64_t> frames;
        // Each submit asks for 1920 bytes: 480 frames of 16-bit stereo, which is 10 ms at 48 kHz.
        // The first is waited for to prove capture runs; the other three are still outstanding
        // when the headset goes.
        for (int i = 0; i < 4; ++i) frames.push_back(recorder.send(type(PinMessage::PinSubmit), 0, {}, 1920));
        ASSERT_TRUE(recorder.wait(frames.front(), reply, 3000)); // 10 ms of recording came back
        ASSERT_TRUE(app.deviceControl(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0), 20, reply));
        // The link token is the first word of the link-open reply, or 0 if the reply is too short.
        const uint32_t token = protocol::WireReader(reply.output.data(), reply.output.size()).wordOr(0, 0);
        // A LINK_WATCH with no output room stays parked until the host completes it. Here the
        // unplug must complete it.
        const uint64_t watch = app.send(kDeviceControl, protocol::IOCTL_ASIO_LINK,
                                        protocol::makeLinkCommand(protocol::LinkCommand::LINK_WATCH, token), 0);

        ASSERT_EQ(hostControl(HostControlCommand::Unplug), NtStatus::Success) << "cycle " << cycle;
        // A frame may have been filled before the removal or failed with DeviceRemoved. Either is
        // accepted, but every outstanding frame must complete within 2 s.
        for (size_t i = 1; i < frames.size(); ++i) {
            Completion c;
            ASSERT_TRUE(recorder.wait(frames[i], c, 2000)) << "cycle " << cycle;
            EXPECT_TRUE(c.status == NtStatus::DeviceRemoved || c.status == NtStatus::Success)
                << protocol::statusName(c.status);
        }
        // Only completion is required here; VelorctlTest checks the watch ends Cancelled.
        ASSERT_TRUE(app.wait(watch, reply, 2000));
        ASSERT_EQ(hostControl(HostControlCommand::Replug), NtStatus::Success) << "cycle " << cycle;
    }
    // The count is polled for up to 5 s after the last cycle's clients are gone, because it may
    // settle only once the host has handled their disconnects.
    EXPECT_TRUE(waitFor([&] { return openDescriptors(host_->pid()) == baseline; }, std::chrono::seconds(5)))
        << openDescriptors(host_->pid()) << " descriptors open, " << baseline << " at the start";
}

} // namespace
} // namespace headset::hosttest
