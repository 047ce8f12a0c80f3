// The application's link on the real driver host, counted rather than timed:
// the host's latency probe finds the microphone's impulses again in the
// recording as the mixer hands it on (with the link running the recording
// is the application's output 0-1), timed on the headset's own clock, so the
// headphones' OUT requests do not move the figure; its statistics line
// counts the late answers and the resynchronisations. The ASIO engine and a
// host callback that returns its input stand for the application.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "AsioHostRecorder.h"
#include "FakeHost.h"
#include "LatencyReport.h"
#include "RealHostProcess.h"
#include "Remeasure.h"
#include "driverlink/AsioClassId.h"
#include "driverlink/CClassFactory.h"
#include "driverlink/ControlPathFinder.h"
#include "driverlink/XmosDevice.h"
#include "platform/DeviceHandle.h"
#include "platform/IoRequest.h"
#include "protocol/RequestLayouts.h"

using namespace headset;

namespace {

using namespace driverlink;
using driverlink_test::waitUntil;
using protocol::LinkCommand;
using protocol::NtStatus;
using protocol::SetCommand;

using RealHost = realhost::RealHostProcess;

constexpr int kProbeAfterMs = 1500;    // the probe counts impulses sent from then on
constexpr int kMeasuredSwitches = 400; // two seconds of 240-frame buffers

bool setControl(XmosDevice& device, SetCommand command, uint32_t a2, uint32_t a3 = 0) {
    const auto request = protocol::makeSet(command, a2, a3);
    uint8_t response[128] = {};
    return device.controlRequest(request.data(), 128, response, sizeof response) == 1;
}

template <typename State>
State readState(XmosDevice& device, protocol::GetCommand command) {
    const auto request = protocol::makeGet(command);
    uint8_t response[128] = {};
    State state;
    if (device.controlRequest(request.data(), 128, response, sizeof response) == 1)
        state.decode(protocol::WireReader(response, sizeof response));
    return state;
}

// The number after `phrase` in the host's statistics line, 0 if none.
unsigned long long hostStatistic(const std::string& log, const std::string& phrase) {
    const size_t at = log.find(phrase);
    return at == std::string::npos ? 0 : std::strtoull(log.c_str() + at + phrase.size(), nullptr, 10);
}

struct LinkRun {
    realhost::LatencyReport probe;
    unsigned long long late = 0, resyncs = 0;
    std::string log;
};

// Microphone -> link -> engine -> a callback that returns its input -> link
// -> recording at one "usbbuf" level, for two seconds of
// buffers from when the probe starts counting; with stallMs, the callback in
// the middle of them answers that late.
std::optional<LinkRun> runLink(int usbbuf, int stallMs, std::string& problem) {
    RealHost host;
    const auto started = std::chrono::steady_clock::now();
    if (!host.start({"--mic", "impulse:200", "--probe-tap", "capture", "--probe-after", std::to_string(kProbeAfterMs)})) {
        problem = "host did not start: " + host.log();
        return std::nullopt;
    }
    XmosDevice device;
    if (!device.open() || !setControl(device, SetCommand::SET_USB_BUFFER, static_cast<uint32_t>(usbbuf))) {
        problem = "cannot set usbbuf";
        return std::nullopt;
    }
    driverlink_test::AsioHostRecorder recorder;
    recorder.stallMs = stallMs;
    IClassFactory* factory = nullptr;
    IASIO* asio = nullptr;
    if (getClassObject(kMyAsioClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory)) == S_OK) {
        factory->CreateInstance(nullptr, kMyAsioClassId, reinterpret_cast<void**>(&asio));
        factory->Release();
    }
    if (!asio || asio->init(nullptr) != ASIOTrue ||
        asio->createBuffers(recorder.infos, 12, 240, &recorder.callbacks) != ASE_OK || asio->start() != ASE_OK) {
        problem = "the ASIO engine did not start\n" + host.log();
        if (asio) asio->Release();
        return std::nullopt;
    }
    const bool streaming = waitUntil([&] { return recorder.switches.load() >= 20; }, std::chrono::seconds(10));
    // The probe counts from kProbeAfterMs after the host's start: the set-up
    // above is done by then (the impulses before it are not counted).
    std::this_thread::sleep_until(started + std::chrono::milliseconds(kProbeAfterMs));
    const int from = recorder.switches.load();
    // A quarter into the measurement, so that most impulses come after the
    // stall: a latency that stayed higher after it moves the median.
    if (stallMs > 0) recorder.stallAtSwitch = from + kMeasuredSwitches / 4;
    const bool measured = streaming && waitUntil([&] { return recorder.switches.load() >= from + kMeasuredSwitches; },
                                                 std::chrono::seconds(20));
    const bool clean = host.stop();
    asio->stop();
    asio->Release();
    LinkRun run;
    run.log = host.log();
    const auto probe = realhost::LatencyReport::fromHostLog(run.log);
    if (!measured || !clean || !probe) {
        problem = "no measurement (" + std::to_string(recorder.switches.load()) + " buffer switches)\n" + run.log;
        return std::nullopt;
    }
    run.probe = *probe;
    run.late = hostStatistic(run.log, "answered late ");
    run.resyncs = hostStatistic(run.log, "link resynchronisations ");
    return run;
}

// At "usbbuf" 1 and 2 the limit table alone left no room for the engine's
// 240-frame buffer and nothing came back; now every impulse does, at one
// fixed latency.
TEST(RealHostLink, TheEnginesBufferComesBackAtUsbbuf1And2) {
    // Before, nothing came back at all. An impulse that falls into an answer
    // the busy engine gave late may be lost: two are allowed. A machine that
    // makes the engine late by itself over and over (an instrumented build
    // on a loaded VM: a hundred late answers at usbbuf 1) drops more, so
    // such a run is measured again (at most three runs).
    constexpr unsigned long long kResyncsOfAQuietRun = 2;
    for (int level : {1, 2}) {
        const std::string what = "usbbuf " + std::to_string(level) + " through the link";
        remeasure::untilJudged(what, 3, [&](remeasure::Attempt& attempt) {
            std::string problem;
            const auto run = runLink(level, 0, problem);
            ASSERT_TRUE(run) << what << ": " << problem;
            std::printf("usbbuf %d through the link: %s (late answers %llu, resynchronisations %llu)\n", level,
                        run->probe.cell().c_str(), run->late, run->resyncs);
            const bool cameBack = run->probe.heard >= 6u && run->probe.heard + 2 >= run->probe.sent;
            if (cameBack) return;
            if (run->resyncs > kResyncsOfAQuietRun && !attempt.last())
                return attempt.spoiled("heard " + std::to_string(run->probe.heard) + " of " +
                                       std::to_string(run->probe.sent) + " impulses with " +
                                       std::to_string(run->resyncs) + " resynchronisations (a quiet run has at most " +
                                       std::to_string(kResyncsOfAQuietRun) + "): the machine made the engine late");
            EXPECT_GE(run->probe.heard, 6u) << attempt.number() << " run(s)\n"
                                            << run->log;
            EXPECT_GE(run->probe.heard + 2, run->probe.sent) << attempt.number() << " run(s)\n"
                                                             << run->log;
        });
        if (HasFatalFailure()) return;
    }
}

// One answer 30 ms late (six blocks at usbbuf 5) in the middle of the
// measurement: the driver drops what waits beyond the least queue, so the
// impulses after it come back at the same latency as those before, not a
// block or more behind for the rest of the run.
TEST(RealHostLink, AfterALateAnswerTheLatencyIsBackAtTheMinimum) {
    // The impulse that falls into the stalled answer itself is lost or comes
    // back late by at most the stall; every later one must come back at the
    // least latency, so the median (most impulses follow the stall) is the
    // minimum. The stall alone costs two resynchronisations; a machine busy
    // enough to make the engine late by itself makes more, and an impulse
    // caught in such an answer of its own comes back late by design: such a
    // run is measured again (at most three runs).
    constexpr int kStallMs = 30;
    constexpr unsigned kStallFrames = 48000 / 1000 * kStallMs;
    constexpr unsigned long long kStallResyncs = 2;
    remeasure::untilJudged("usbbuf 5 through the link with a late answer", 3, [&](remeasure::Attempt& attempt) {
        std::string problem;
        const auto run = runLink(5, kStallMs, problem);
        ASSERT_TRUE(run) << problem;
        std::printf("usbbuf 5 through the link with a late answer: %s (late answers %llu, resynchronisations %llu)\n",
                    run->probe.cell().c_str(), run->late, run->resyncs);
        EXPECT_GE(run->late, 1u) << run->log;
        EXPECT_GE(run->resyncs, 1u) << run->log;
        // The impulse in the stall, and one in a late answer of a loaded
        // machine, may be lost.
        EXPECT_GE(run->probe.heard + 3, run->probe.sent) << run->log;
        EXPECT_GE(run->probe.heard, 5u) << run->log;
        const bool backAtTheMinimum = run->probe.median == run->probe.minimum;
        const bool onlyTheStalledOneLate = run->probe.maximum <= run->probe.minimum + kStallFrames;
        if (backAtTheMinimum && onlyTheStalledOneLate) return;
        if (run->resyncs > kStallResyncs && !attempt.last())
            return attempt.spoiled("latency " + run->probe.cell() + " with " + std::to_string(run->resyncs) +
                                   " resynchronisations (the stall alone costs " + std::to_string(kStallResyncs) +
                                   "): the machine made the engine late by itself");
        ADD_FAILURE() << "the latency did not come back to the least after the late answer (" << attempt.number()
                      << " run(s))\n"
                      << run->log;
    });
}

// A watcher whose link was closed and replaced by another client's: its
// cancellation (the application going away) leaves the other link running.
TEST(RealHostLink, ACancelledWatchLeavesAnotherClientsLinkOpen) {
    RealHost host;
    ASSERT_TRUE(host.start()) << host.log();
    ControlPathFinder::PathBuffer path;
    ASSERT_TRUE(ControlPathFinder::find(path));
    // The watch and the close travel to the host's workers separately, so
    // the close can overtake the watch; the watch then finds its token gone
    // and completes at once with STATUS_UNSUCCESSFUL, parking nothing. Such
    // a round says nothing about a parked watch and is run again.
    constexpr int kRounds = 20;
    remeasure::untilJudged("a cancelled watch beside another client's link", kRounds, [&](remeasure::Attempt& attempt) {
        auto first = platform::DeviceHandle::open(path, platform::IoMode::Overlapped);
        auto second = platform::DeviceHandle::open(path, platform::IoMode::Overlapped);
        ASSERT_TRUE(first && second);
        uint8_t opened[20] = {};
        const auto open = protocol::makeLinkOpen(0);
        ASSERT_EQ(first->control(protocol::IOCTL_ASIO_LINK, open.data(), 16, opened, sizeof opened), NtStatus::Success);
        const uint32_t firstToken = protocol::WireReader(opened, sizeof opened).wordOr(0, 0);
        const auto watchRequest = protocol::makeLinkCommand(LinkCommand::LINK_WATCH, firstToken);
        uint8_t watchOut[16] = {};
        uint8_t none[16] = {};
        platform::IoRequest watch;
        ASSERT_EQ(first->start(watch, protocol::IOCTL_ASIO_LINK, watchRequest.data(), 16, watchOut, sizeof watchOut),
                  NtStatus::Pending);
        const auto close = protocol::makeLinkCommand(LinkCommand::LINK_CLOSE, firstToken);
        ASSERT_EQ(first->control(protocol::IOCTL_ASIO_LINK, close.data(), 16, none, 0), NtStatus::Success);

        ASSERT_EQ(second->control(protocol::IOCTL_ASIO_LINK, open.data(), 16, opened, sizeof opened),
                  NtStatus::Success);
        const uint32_t secondToken = protocol::WireReader(opened, sizeof opened).wordOr(0, 0);
        const auto start = protocol::makeLinkCommand(LinkCommand::LINK_START, secondToken);
        ASSERT_EQ(second->control(protocol::IOCTL_ASIO_LINK, start.data(), 16, none, 0), NtStatus::Success);

        const bool cancelled = first->cancel(watch);
        const NtStatus ended = watch.wait();
        const auto stop = protocol::makeLinkCommand(LinkCommand::LINK_STOP, secondToken);
        if (!cancelled && ended == NtStatus::Unsuccessful && !attempt.last()) {
            // Overtaken: the second client's link goes, and the round is run again.
            ASSERT_EQ(second->control(protocol::IOCTL_ASIO_LINK, stop.data(), 16, none, 0), NtStatus::Success);
            const auto closeSecond = protocol::makeLinkCommand(LinkCommand::LINK_CLOSE, secondToken);
            ASSERT_EQ(second->control(protocol::IOCTL_ASIO_LINK, closeSecond.data(), 16, none, 0), NtStatus::Success);
            return attempt.spoiled(
                "the close overtook the watch on the host's workers (the watch ended with "
                "STATUS_UNSUCCESSFUL before its cancel)");
        }
        ASSERT_TRUE(cancelled) << "the watch ended before its cancel: " << std::hex << static_cast<uint32_t>(ended);
        EXPECT_EQ(ended, NtStatus::Cancelled);
        XmosDevice device;
        ASSERT_TRUE(device.open());
        EXPECT_EQ(readState<protocol::DeviceState>(device, protocol::GetCommand::GET_DEVICE_STATE).linkState, 2u);
        EXPECT_EQ(second->control(protocol::IOCTL_ASIO_LINK, stop.data(), 16, none, 0), NtStatus::Success);
    });
}

// Volumes above 100 % that the user set live come back unchanged after a
// system shutdown and a new start of the host on the same settings.
TEST(RealHostLink, VolumesAbove100SurviveAShutdown) {
    RealHost host;
    ASSERT_TRUE(host.start()) << host.log();
    {
        XmosDevice device;
        ASSERT_TRUE(device.open());
        for (uint32_t selector = 1; selector <= 5; ++selector)
            ASSERT_TRUE(setControl(device, SetCommand::SET_VOLUME, selector, 140 + selector));
    }
    ASSERT_TRUE(host.stop()) << host.log();
    ASSERT_TRUE(host.start()) << host.log();
    XmosDevice device;
    ASSERT_TRUE(device.open());
    const auto mixer = readState<protocol::MixerState>(device, protocol::GetCommand::GET_MIXER_STATE);
    using W = protocol::MixerState;
    EXPECT_EQ(mixer[W::Play12Vol], 141u);
    EXPECT_EQ(mixer[W::Play34Vol], 142u);
    EXPECT_EQ(mixer[W::PlayMainVol], 143u);
    EXPECT_EQ(mixer[W::RecMainVol], 144u);
    EXPECT_EQ(mixer[W::Rec12Vol], 145u);
}

} // namespace
