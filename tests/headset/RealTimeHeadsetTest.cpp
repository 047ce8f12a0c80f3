// The software headset on the real-time clock, which wakes only in the frames
// in which a transfer completes: the driver still sees a transfer start in the
// frame after the one it was made in, complete in the frame of its last
// packet, and every frame served in order.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "HeadsetTestSupport.h"

using namespace headset;

namespace headset::softheadset::testing {
namespace {

// An isochronous transfer that records its completions; completions run on
// the clock thread while the test reads.
struct RecordedSlot {
    struct Completion {
        NtStatus status = NtStatus::Pending;
        uint32_t startFrame = 0;
        uint32_t frame = 0; // the frame number inside the completion
        uint32_t packetsReceived = 0;
        std::vector<uint32_t> packetBytes;
    };
    SoftwareHeadset& headset;
    kernel::UsbIsochronousTransfer transfer;
    std::vector<uint8_t> buffer;
    std::atomic<bool> resubmit{false};
    std::atomic<uint32_t> completed{0};
    std::mutex mutex;
    std::vector<Completion> completions;

    RecordedSlot(SoftwareHeadset& h, uint8_t endpoint, uint32_t packets) : headset(h) {
        const bool in = (endpoint & usb::kEndpointAddressIn) != 0;
        const uint32_t maxPacket = in ? h.model().inMaxPacketSize : h.model().outMaxPacketSize;
        buffer.assign(size_t{packets} * maxPacket, 0);
        transfer.endpointAddress = endpoint;
        transfer.buffer = buffer.data();
        transfer.bufferLength = static_cast<uint32_t>(buffer.size());
        transfer.packetCount = packets;
        for (uint32_t i = 0; i < packets; ++i) transfer.packets[i] = {i * maxPacket, in ? 0u : 192u, NtStatus::Pending};
        transfer.context = this;
        transfer.completion = [](kernel::UsbIsochronousTransfer& t, void* c) {
            auto* self = static_cast<RecordedSlot*>(c);
            Completion done;
            done.status = t.status;
            done.startFrame = t.startFrame;
            done.frame = self->headset.currentFrameNumber();
            for (uint32_t i = 0; i < t.packetCount; ++i) {
                done.packetBytes.push_back(t.packets[i].length);
                if (t.packets[i].status == NtStatus::Success) ++done.packetsReceived;
            }
            {
                std::lock_guard lock(self->mutex);
                self->completions.push_back(done);
            }
            if (t.status == NtStatus::Success && self->resubmit.load()) self->headset.submitIsochronous(t);
            self->completed.fetch_add(1);
        };
    }
    std::vector<Completion> taken() {
        std::lock_guard lock(mutex);
        return completions;
    }
};

bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

TEST(RealTimeHeadset, StreamingWakesTheClockOncePerTransferAndServesEveryFrame) {
    FrameClock clock(FrameClock::Mode::RealTime);
    SoftwareHeadset headset(model("k3"), clock);
    startStreaming(headset);
    ASSERT_EQ(setRate(headset, 0x82, 44100), NtStatus::Success);
    ASSERT_EQ(setRate(headset, 0x01, 44100), NtStatus::Success);
    // As the driver streams: two transfers of five packets queued each way,
    // each sent again from its completion.
    constexpr uint32_t kPackets = 5;
    std::deque<RecordedSlot> in;
    std::deque<RecordedSlot> out;
    for (int i = 0; i < 2; ++i) {
        in.emplace_back(headset, 0x82, kPackets).resubmit = true;
        out.emplace_back(headset, 0x01, kPackets).resubmit = true;
    }
    for (auto& s : in) ASSERT_EQ(headset.submitIsochronous(s.transfer), NtStatus::Pending);
    for (auto& s : out) ASSERT_EQ(headset.submitIsochronous(s.transfer), NtStatus::Pending);
    ASSERT_TRUE(clock.start());
    ASSERT_TRUE(waitFor([&] { return in[0].completed.load() + in[1].completed.load() >= 40; }));
    for (auto& s : in) s.resubmit = false;
    for (auto& s : out) s.resubmit = false;
    clock.stop();
    const uint64_t wakeUps = clock.wakeUps();
    headset.unplug();

    std::vector<RecordedSlot::Completion> inDone;
    for (auto& s : in)
        for (const auto& c : s.taken())
            if (c.status == NtStatus::Success) inDone.push_back(c);
    std::sort(inDone.begin(), inDone.end(), [](const auto& a, const auto& b) { return a.startFrame < b.startFrame; });
    ASSERT_GE(inDone.size(), 40u);
    // The IN and OUT transfers finish in the same frames: one wake-up each
    // (plus the first and the one stop() causes).
    EXPECT_LE(wakeUps, inDone.size() + 2);
    std::vector<uint32_t> frameSizes; // microphone frames per packet, in bus order
    for (const auto& c : inDone)
        for (uint32_t bytes : c.packetBytes) frameSizes.push_back(bytes / (2u * headset.model().microphoneChannels));
    for (uint32_t frames : frameSizes) EXPECT_TRUE(frames == 44 || frames == 45) << frames;
    if (clock.framesSkipped() > 0) GTEST_SKIP() << "the machine held the clock back past its catch-up bound (" << clock.framesSkipped() << " frames skipped, " << wakeUps << " wake-ups, " << clock.framesTicked() << " ticked)";
    for (size_t i = 0; i < inDone.size(); ++i) {
        EXPECT_EQ(inDone[i].frame, inDone[i].startFrame + kPackets - 1) << "completes in its last packet's frame";
        if (i > 0) {
            EXPECT_EQ(inDone[i].startFrame, inDone[i - 1].frame + 1) << "no frame between transfers";
        }
    }
    // Counted from the bus's frames: nine packets of 44 and one of 45 in every
    // ten frames, wherever the ten begin.
    for (size_t i = 0; i + 10 <= frameSizes.size(); ++i) {
        uint32_t sum = 0;
        for (size_t j = i; j < i + 10; ++j) sum += frameSizes[j];
        ASSERT_EQ(sum, 441u) << "frames " << i << " to " << i + 9;
    }
    EXPECT_EQ(headset.statistics().outUnderruns, 0u);
}

// With a ten-minute safety net, only the request itself can wake the clock.
struct SleepyClockHeadset {
    FrameClock clock{FrameClock::Mode::RealTime, 600000};
    SoftwareHeadset headset{model("k3"), clock};
    SleepyClockHeadset() {
        startStreaming(headset);
        EXPECT_TRUE(clock.start());
        // Let frames pass with nothing queued: the clock sleeps through them.
        EXPECT_TRUE(waitFor([&] { return clock.currentFrameNumber() >= 20; }));
    }
};

TEST(RealTimeHeadset, ARequestFromAnotherThreadStartsAfterTheBusFrameAndWakesTheClock) {
    SleepyClockHeadset f;
    RecordedSlot slot(f.headset, 0x82, 3);
    const uint32_t before = f.clock.currentFrameNumber();
    ASSERT_EQ(f.headset.submitIsochronous(slot.transfer), NtStatus::Pending);
    const uint32_t after = f.clock.currentFrameNumber();
    ASSERT_TRUE(waitFor([&] { return slot.completed.load() == 1; })) << "the clock slept through the completion";
    const auto c = slot.taken().at(0);
    EXPECT_EQ(c.status, NtStatus::Success);
    EXPECT_GT(c.startFrame, before);
    EXPECT_LE(c.startFrame, after + 1);
    if (f.clock.framesSkipped() == 0) {
        EXPECT_EQ(c.frame, c.startFrame + 2);
    }
    EXPECT_GE(f.headset.statistics().inLostFrames, before - 1) << "the frames before it had nothing queued";
}

TEST(RealTimeHeadset, SurpriseRemovalReportsWhatArrivedUntilTheBusFrame) {
    SleepyClockHeadset f;
    RecordedSlot slot(f.headset, 0x82, kernel::kMaxIsochronousPackets);
    ASSERT_EQ(f.headset.submitIsochronous(slot.transfer), NtStatus::Pending);
    const uint32_t submitted = f.clock.currentFrameNumber();
    ASSERT_TRUE(waitFor([&] { return f.clock.currentFrameNumber() >= submitted + 5; }));
    const uint32_t before = f.clock.currentFrameNumber();
    f.headset.unplug();
    const uint32_t after = f.clock.currentFrameNumber();
    ASSERT_TRUE(waitFor([&] { return slot.completed.load() == 1; }));
    const auto c = slot.taken().at(0);
    if (c.status == NtStatus::Success) GTEST_SKIP() << "the machine held the test back until the transfer finished";
    EXPECT_EQ(c.status, NtStatus::DeviceNotConnected);
    // Every frame the bus passed before the removal served a packet; the
    // last one (due) belongs to the clock's thread.
    const uint32_t lastFrame = c.startFrame + kernel::kMaxIsochronousPackets - 1;
    EXPECT_GE(c.packetsReceived, std::min(before, lastFrame - 1) - c.startFrame + 1);
    EXPECT_LE(c.packetsReceived, std::min(after, lastFrame - 1) - c.startFrame + 1);
}

} // namespace
} // namespace headset::softheadset::testing
