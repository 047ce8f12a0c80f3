// velorctl end to end against a real host: what it prints, the exit codes
// scripts rely on, WAV files through the pins, and unplug / replug.
#include <cmath>
#include <filesystem>

#include "HostFixture.h"
#include "audiofile/WavReader.h"
#include "audiofile/WavWriter.h"

namespace headset::hosttest {
namespace {

namespace fs = std::filesystem;

// The same host setup as SurpriseRemovalTest, with headphones written to phones.wav. writeWav
// makes input files for the play tests.
class VelorctlTest : public HostFixture {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        host_ = std::make_unique<HostProcess>(folder_.path() + "/state", folder_.path() + "/run");
        startHost({"--mic", "sine:1000:-6", "--headphones", "wav:" + folder_.path() + "/phones.wav"});
    }
    // Writes `seconds` of a 440 Hz tone at amplitude 12000, the same sample on every channel. The
    // frame count is truncated from rate * seconds. For example, 48000 * 0.2 gives 9600 frames,
    // which is 9600 * 2 channels * 2 bytes = 38400 bytes.
    std::string writeWav(const char* name, uint32_t rate, uint16_t channels, double seconds) {
        const std::string path = folder_.path() + "/" + name;
        audiofile::WavWriter w;
        EXPECT_TRUE(w.open(path, rate, channels));
        const uint32_t frames = static_cast<uint32_t>(rate * seconds);
        std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
        for (uint32_t i = 0; i < frames; ++i)
            for (uint16_t c = 0; c < channels; ++c)
                samples[i * channels + c] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440.0 * i / rate));
        EXPECT_TRUE(w.write(samples.data(), frames));
        EXPECT_TRUE(w.close());
        return path;
    }
};

// The set and mixer commands use different spellings: selector recmain is printed as recmainvol,
// and lr-reverse as switchLrReverse.
TEST_F(VelorctlTest, StateAndMixerPrintNamedFields) {
    const ToolResult s = velorctl({"state"});
    EXPECT_EQ(s.exitCode, 0) << s.output;
    EXPECT_NE(s.output.find("vendorId 0x3A7E"), std::string::npos) << s.output;
    EXPECT_NE(s.output.find("sampleRate 48000"), std::string::npos);
    EXPECT_NE(s.output.find("linkState 0"), std::string::npos);
    EXPECT_EQ(velorctl({"set", "volume", "recmain", "90"}).exitCode, 0);
    EXPECT_EQ(velorctl({"set", "lr-reverse", "1"}).exitCode, 0);
    const ToolResult m = velorctl({"mixer"});
    EXPECT_EQ(m.exitCode, 0);
    EXPECT_NE(m.output.find("recmainvol 90\n"), std::string::npos) << m.output;
    EXPECT_NE(m.output.find("switchLrReverse 1\n"), std::string::npos);
}

// "stop" comes last so the device ends stopped. The numeric volume selector 5 is checked through
// Rec12Vol, while reset-link and spare are only checked for exit 0.
TEST_F(VelorctlTest, EverySettingNameReachesTheDriver) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"set", "asiobuf", "256"}, {"set", "usbbuf", "3"}, {"set", "spare", "1"}, {"set", "monitor", "1"}, {"set", "dodge", "1"}, {"set", "process-music", "1"}, {"set", "close-mic", "1"}, {"set", "close-music", "1"}, {"set", "close-live", "1"}, {"set", "close-inrec", "1"}, {"set", "mic-6db", "1"}, {"set", "volume", "5", "120"}, {"set", "reset-link"}, {"set", "rate", "96000"}, {"set", "stop"}})
        EXPECT_EQ(velorctl(args).exitCode, 0) << args[1];
    const protocol::MixerState m = mixer();
    for (auto w : {protocol::MixerState::SwitchMonitor, protocol::MixerState::SwitchDodge,
                   protocol::MixerState::SwitchProcessMusic, protocol::MixerState::SwitchCloseMic,
                   protocol::MixerState::SwitchCloseMusic, protocol::MixerState::SwitchCloseLive,
                   protocol::MixerState::SwitchCloseInrec, protocol::MixerState::SwitchMic6DB})
        EXPECT_EQ(m[w], 1u) << protocol::MixerState::kNames[w];
    EXPECT_EQ(m[protocol::MixerState::Rec12Vol], 120u);
    const protocol::DeviceState s = state();
    EXPECT_EQ(s.asioBuffer, 256u);
    EXPECT_EQ(s.usbBuffer, 3u);
    EXPECT_EQ(s.sampleRate, 96000u);
    EXPECT_EQ(s.stopped, 1u);
}

// The scripts' contract: 2 means a usage error (unknown command, setting or selector, missing or
// extra argument, bad number); 0 means help; 1 means the driver or host refused; 3 means no host
// at the runtime dir.
TEST_F(VelorctlTest, ExitCodesTellUsageFromRefusalFromNoDevice) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    for (const Case& c : std::vector<Case>{
             {{"bogus"}, 2},
             {{"set", "loudness", "3"}, 2},
             {{"set", "monitor"}, 2},
             {{"set", "stop", "1"}, 2},
             {{"set", "volume", "recmain", "x"}, 2},
             {{"matrix", "set", "18", "0", "1"}, 2},
             {{"record", "x.wav"}, 2},
             {{"state", "--help"}, 0},
             {{"raw", "--help"}, 0},
             {{"raw", "0x1b", "1", "0", "0", "65", "in"}, 1}, // over 64 bytes: the driver says no
             {{"replug"}, 1},                                 // already plugged in
             {{"set", "volume", "9", "50"}, 2},               // no such selector
         }) {
        const ToolResult r = velorctl(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << r.output;
    }
    // Nothing runs under the "nothing" folder, so velorctl finds no host and exits 3.
    const ToolResult none = runTool(VELORCTL_PATH, {"--runtime-dir", folder_.path() + "/nothing", "state"});
    EXPECT_EQ(none.exitCode, 3) << none.output;
    EXPECT_EQ(runTool(VELORCTL_PATH, {"--help"}).exitCode, 0);
}

// The driver answers success to a value it does not take and keeps the old
// one; velorctl reads every setting back and says so.
TEST_F(VelorctlTest, ASettingTheDriverKeptIsAFailureNamingTheValueItKept) {
    struct Case {
        std::vector<std::string> args;
        const char* kept; // empty: the setting holds
    };
    // The cases run in order against one host, so each kept value is what came before it. The 3
    // comes from the first case and recmain 90 from its own earlier case. The rate of 48000 and
    // asiobuf of 128 are what the host started with.
    for (const Case& c : std::vector<Case>{
             {{"set", "usbbuf", "3"}, ""},
             {{"set", "usbbuf", "3"}, ""}, // the value it has already
             {{"set", "usbbuf", "9"}, "kept usbbuf at 3: it does not take 9"},
             {{"set", "usbbuf", "0"}, "kept usbbuf at 3: it does not take 0"},
             {{"set", "rate", "12345"}, "kept rate at 48000: it does not take 12345"},
             {{"set", "asiobuf", "100"}, "kept asiobuf at 128: it does not take 100"},
             {{"set", "volume", "recmain", "90"}, ""},
             {{"set", "volume", "recmain", "151"}, "kept volume recmain at 90: it does not take 151"},
             {{"set", "usbbuf", "2"}, ""},
             {{"set", "volume", "rec12", "150"}, ""},
             {{"set", "dodge", "7"}, ""}, // a switch holds any value
             {{"set", "spare", "1"}, ""}, // nothing to read back
         }) {
        const ToolResult r = velorctl(c.args);
        // An empty `kept` string means the setting must be accepted with exit 0. Otherwise
        // velorctl must exit 1 and print that text.
        const bool holds = *c.kept == '\0';
        EXPECT_EQ(r.exitCode, holds ? 0 : 1) << c.args[1] << " " << r.output;
        if (!holds) EXPECT_NE(r.output.find(c.kept), std::string::npos) << r.output;
    }
    // 2 is the last usbbuf value the driver took; the refused 9 and 0 left nothing behind.
    EXPECT_EQ(state().usbBuffer, 2u);
}

TEST_F(VelorctlTest, DevicesMatrixVendorReadAndRawTransfers) {
    const ToolResult d = velorctl({"devices"});
    EXPECT_EQ(d.exitCode, 0);
    EXPECT_NE(d.output.find("USB\\VID_3A7E&PID_4B03\\K300000001"), std::string::npos) << d.output;
    const ToolResult m = velorctl({"matrix", "get"});
    EXPECT_EQ(m.exitCode, 0);
    // Matrix get prints one line per row, 18 lines in all. Row 18 is out of range, as the usage
    // case "matrix set 18" shows.
    EXPECT_EQ(std::count(m.output.begin(), m.output.end(), '\n'), 18);
    EXPECT_EQ(velorctl({"matrix", "set", "0", "1", "1"}).exitCode, 0);
    // Firmware information block (vendor request of the headset) and a
    // class request for the sampling frequency of the microphone endpoint.
    const ToolResult info = velorctl({"vendor-read", "0x17", "0x3f", "0", "0"});
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_EQ(info.output, "48 53 46 57\n");                                    // "HSFW"
    // The same vendor request with a value of 1 instead of 0 stalls, and velorctl exits 1.
    EXPECT_EQ(velorctl({"vendor-read", "0x17", "0x3f", "1", "0"}).exitCode, 1); // stalls
    const ToolResult raw = velorctl({"raw", "0x1c", "0x81", "0x0100", "0x82", "3", "in"});
    EXPECT_EQ(raw.exitCode, 0) << raw.output;
    EXPECT_EQ(raw.output, "80 BB 00\n"); // 48000
}

TEST_F(VelorctlTest, PlayAndRecordWavFilesThroughThePins) {
    const std::string tone = writeWav("tone.wav", 48000, 2, 0.2);
    const ToolResult play = velorctl({"play", tone});
    EXPECT_EQ(play.exitCode, 0) << play.output;
    // 0.2 s of 48 kHz 16-bit stereo is 9600 frames of 4 bytes, which is 38400 bytes.
    EXPECT_NE(play.output.find("played 38400 bytes"), std::string::npos) << play.output;

    const std::string recording = folder_.path() + "/rec.wav";
    const ToolResult rec = velorctl({"record", recording, "--seconds", "0.3"});
    EXPECT_EQ(rec.exitCode, 0) << rec.output;
    audiofile::WavAudio audio;
    std::string error;
    ASSERT_TRUE(audiofile::WavReader::readFile(recording, audio, error)) << error;
    EXPECT_EQ(audio.sampleRate, 48000u);
    EXPECT_EQ(audio.channels, 2u);
    // 0.3 s at 48000 Hz is exactly 14400 frames.
    EXPECT_EQ(audio.frameCount(), 14400u);
    int peak = 0;
    for (int16_t s : audio.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    // -6 dBFS is a peak of about 16400 out of 32767, so 8000 leaves a wide margin.
    EXPECT_GT(peak, 8000); // the -6 dBFS microphone tone

    // What was played reached the headphones.
    stopHost();
    ASSERT_TRUE(audiofile::WavReader::readFile(folder_.path() + "/phones.wav", audio, error)) << error;
    peak = 0;
    for (int16_t s : audio.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 4000);
}

TEST_F(VelorctlTest, AWavOfAnotherFormatIsRefusedNamingThePinsFormat) {
    // Both the rate (44100 Hz) and the channel count (1) differ from what the render pin accepts.
    const std::string mono = writeWav("mono.wav", 44100, 1, 0.05);
    const ToolResult r = velorctl({"play", mono});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("the render pin accepts 48000 Hz, 2 channels, 16-bit PCM"), std::string::npos) << r.output;
    // Not a WAV at all.
    const ToolResult junk = velorctl({"play", folder_.path() + "/state.log"});
    EXPECT_EQ(junk.exitCode, 1);
    EXPECT_NE(junk.output.find("48000 Hz, 2 channels"), std::string::npos) << junk.output;
}

TEST_F(VelorctlTest, UnplugWhileALinkIsOpenThenReplug) {
    HostClient app;
    connectControl(app);
    Completion opened;
    ASSERT_TRUE(app.deviceControl(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0), 20, opened));
    const uint32_t token = protocol::WireReader(opened.output.data(), opened.output.size()).wordOr(0, 0);
    const uint64_t watch = app.send(kDeviceControl, protocol::IOCTL_ASIO_LINK,
                                    protocol::makeLinkCommand(protocol::LinkCommand::LINK_WATCH, token), 0);
    // The device folder is read before the unplug, because it must vanish with the device and come
    // back on replug.
    const std::string folder = device().folder;

    EXPECT_EQ(velorctl({"unplug"}).exitCode, 0);
    Completion c;
    ASSERT_TRUE(app.wait(watch, c, 2000));
    EXPECT_EQ(c.status, NtStatus::Cancelled);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(velorctl({"state"}).exitCode, 3);
    // The open handle stays, but its requests fail.
    ASSERT_TRUE(app.deviceControl(protocol::IOCTL_CONTROL, protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE),
                                  128, c));
    EXPECT_EQ(c.status, NtStatus::NoSuchDevice);
    EXPECT_EQ(velorctl({"unplug"}).exitCode, 1);

    EXPECT_EQ(velorctl({"replug"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(folder));
    const protocol::DeviceState s = state();
    EXPECT_EQ(s.linkState, 0u);
    EXPECT_EQ(s.stopped, 0u);
}

} // namespace
} // namespace headset::hosttest
