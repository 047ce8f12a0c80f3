// End to end: the device client and the ASIO engine against the real driver
// host, running the software headset in real time on temporary folders.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <thread>
#include <vector>

#include "AsioHostRecorder.h"
#include "audiofile/WavReader.h"
#include "FakeHost.h"
#include "RealHostProcess.h"
#include "driverlink/AsioClassId.h"
#include "driverlink/CClassFactory.h"
#include "driverlink/XmosDevice.h"
#include "platform/RuntimeDirectory.h"
#include "protocol/RequestLayouts.h"

using namespace headset;

namespace {

using namespace driverlink;
using driverlink_test::waitUntil;

using RealHost = realhost::RealHostProcess;

protocol::DeviceState deviceState(XmosDevice& device) {
    const auto request = protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE);
    uint8_t response[128] = {};
    protocol::DeviceState state;
    if (device.controlRequest(request.data(), 128, response, 128) == 1)
        state.decode(protocol::WireReader(response, sizeof response));
    return state;
}

// The number after `phrase` in the host's statistics line, 0 if none.
unsigned long long hostStatistic(const std::string& log, const std::string& phrase) {
    const size_t at = log.find(phrase);
    return at == std::string::npos ? 0 : std::strtoull(log.c_str() + at + phrase.size(), nullptr, 10);
}

TEST(RealHost, DeviceClientAndAsioEngineAgainstTheDriverHost) {
    RealHost host;
    ASSERT_TRUE(host.start()) << host.log();

    XmosDevice device;
    ASSERT_TRUE(device.open());
    const protocol::DeviceState idle = deviceState(device);
    EXPECT_EQ(idle.vendorId, 0x3A7Eu);
    EXPECT_EQ(idle.linkState, 0u);
    // The driver's own answers give the client's result codes.
    auto nop = protocol::makeChannelCommand(protocol::ChannelCommand::CHANNEL_NOP_23);
    auto intRead = protocol::makeChannelCommand(protocol::ChannelCommand::CHANNEL_INT_READ);
    uint8_t response[128];
    EXPECT_EQ(device.deviceRequest(nop.data(), uint32_t(nop.size()), response, sizeof response), 0);
    EXPECT_EQ(device.deviceRequest(intRead.data(), uint32_t(intRead.size()), response, sizeof response), -2);

    driverlink_test::AsioHostRecorder recorder;
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(kMyAsioClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IASIO* asio = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, kMyAsioClassId, reinterpret_cast<void**>(&asio)), S_OK);
    factory->Release();
    ASSERT_EQ(asio->init(nullptr), ASIOTrue) << host.log();
    ASIOSampleRate rate = 0;
    asio->getSampleRate(&rate);
    EXPECT_EQ(rate, static_cast<double>(idle.sampleRate));
    ASSERT_EQ(asio->createBuffers(recorder.infos, 12, 240, &recorder.callbacks), ASE_OK);
    ASSERT_EQ(asio->start(), ASE_OK);
    EXPECT_TRUE(waitUntil([&] { return recorder.switches.load() >= 20; }, std::chrono::seconds(5)))
        << recorder.switches.load() << " switches\n"
        << host.log();
    EXPECT_EQ(deviceState(device).linkState, 2u);
    EXPECT_EQ(asio->stop(), ASE_OK);
    EXPECT_EQ(deviceState(device).linkState, 1u);
    asio->Release();
    EXPECT_TRUE(waitUntil([&] { return deviceState(device).linkState == 0; }));
    EXPECT_EQ(recorder.resetRequests.load(), 0);
}

// A tone on the software microphone goes through the driver's link into the
// engine, through a host callback that returns it (negated), and back through
// the link into the headphones (monitor on), for 600 blocks of the headset's
// clock: the level arrives unchanged and no block is lost on the way. Time is
// counted in blocks and in the headphone file's frames, never on the wall
// clock, so a loaded machine only makes the test take longer. The host
// prints its stream statistics when it ends; a failure shows them.
TEST(RealHost, AToneRoundTripsThroughTheEngineIntoTheHeadphones) {
    RealHost host;
    const std::string phones = host.folder() + "/phones.wav";
    ASSERT_TRUE(host.start({"--mic", "sine:1000:-6", "--headphones", "wav:" + phones})) << host.log();
    XmosDevice device;
    ASSERT_TRUE(device.open());

    driverlink_test::AsioHostRecorder recorder;
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(kMyAsioClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IASIO* asio = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, kMyAsioClassId, reinterpret_cast<void**>(&asio)), S_OK);
    factory->Release();
    ASSERT_EQ(asio->init(nullptr), ASIOTrue) << host.log();
    ASSERT_EQ(asio->createBuffers(recorder.infos, 12, 240, &recorder.callbacks), ASE_OK);
    ASSERT_EQ(asio->start(), ASE_OK);
    ASSERT_TRUE(waitUntil([&] { return recorder.switches.load() >= 20; }, std::chrono::seconds(5)));

    // From here the engine's output 0-1 is heard; before, the headphones are silent.
    const auto monitor = protocol::makeSet(protocol::SetCommand::SET_MONITOR, 1);
    uint8_t response[128] = {};
    ASSERT_EQ(device.controlRequest(monitor.data(), 128, response, 128), 1);
    const int before = recorder.switches.load();
    constexpr int kBlocks = 600; // 3 s of the headset's clock at 48 kHz in blocks of 240 frames
    ASSERT_TRUE(waitUntil([&] { return recorder.switches.load() >= before + kBlocks; }, std::chrono::seconds(60)))
        << recorder.switches.load() - before << " switches\n"
        << host.log();
    EXPECT_EQ(recorder.resetRequests.load(), 0);

    // Shut the host down while the link still runs, so the file ends inside it.
    ASSERT_TRUE(host.stop()) << host.log();
    asio->stop();
    // The engine switches once per block the link delivers, so from the
    // monitor's start to the host's end it switched once per 240 frames of
    // tone in the headphones: a block lost or repeated shows here.
    const int during = recorder.switches.load() - before;
    asio->Release();

    audiofile::WavAudio audio;
    std::string error;
    ASSERT_TRUE(audiofile::WavReader::readFile(phones, audio, error)) << error;
    ASSERT_EQ(audio.channels, 2);
    const size_t frames = audio.frameCount();
    size_t onset = 0;
    while (onset < frames && std::abs(audio.samples[2 * onset]) < 1000) ++onset;
    // The host stops serving the link when the shutdown begins, while its
    // clock still runs for a moment: the tone ends before the file does.
    // Skip 100 ms after the tone appears and 200 ms before it ends.
    size_t end = frames;
    while (end > onset && std::abs(audio.samples[2 * (end - 1)]) < 1000) --end;
    const size_t from = onset + 4800, to = end > 9600 ? end - 9600 : 0;
    ASSERT_GT(to, from + 48000) << "at least a second of tone expected, onset " << onset << " of " << frames;
    // The tone starts a path latency after the monitor switch and ends a
    // block or two after the link stops: a few blocks either way.
    EXPECT_NEAR(double(end - onset) / driverlink_test::AsioHostRecorder::kFrames, during, 8) << host.log();

    const double expectedPeak = 32767.0 * std::pow(10.0, -6.0 / 20.0);
    constexpr size_t kGapFrames = 48;
    double peak = 0, squares = 0;
    size_t quiet = 0, gapBlocks = 0, lastGapEnd = 0, gapFrames = 0;
    for (size_t k = from; k < to; ++k) {
        const double s = audio.samples[2 * k];
        peak = std::max(peak, std::abs(s));
        squares += s * s;
        quiet = std::abs(s) < 200 ? quiet + 1 : 0;
        // Frames of a gap (below) do not count towards the tone's level.
        if (quiet == kGapFrames) gapFrames += kGapFrames;
        if (quiet > kGapFrames) ++gapFrames;
        // A 1 kHz tone is never quiet for more than a sample or two around
        // its zero crossings; a block missing leaves 240 silent frames.
        if (quiet == kGapFrames) ++gapBlocks, lastGapEnd = k;
        if (quiet > kGapFrames && (quiet - kGapFrames) % driverlink_test::AsioHostRecorder::kFrames == 0) ++gapBlocks;
        EXPECT_EQ(audio.samples[2 * k], audio.samples[2 * k + 1]) << "frame " << k;
        if (audio.samples[2 * k] != audio.samples[2 * k + 1]) break;
    }
    EXPECT_NEAR(peak, expectedPeak, expectedPeak * 0.01);
    // The level of the tone where it plays: a block the application answered
    // late (allowed below, and counted by the host) is silence, not a quieter
    // tone.
    ASSERT_LT(gapFrames, to - from);
    EXPECT_NEAR(std::sqrt(squares / double(to - from - gapFrames)), expectedPeak / std::sqrt(2.0), expectedPeak * 0.01)
        << gapBlocks << " gap blocks";
    // No block is lost on the way: every gap is a block the application
    // answered late, which the host counts (a machine loaded by other work can
    // delay the engine's thread; the path itself must lose nothing).
    EXPECT_LE(gapBlocks, hostStatistic(host.log(), "answered late"))
        << "a gap in the headphones ending near frame " << lastGapEnd << " (tone from " << from << " to " << to
        << ")\n"
        << host.log();
}

} // namespace
