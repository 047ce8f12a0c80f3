// Request threads use the headset while the frame clock streams and the
// completions resubmit: nothing deadlocks, and every submission completes
// exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

#include "HeadsetTestSupport.h"
#include "headset/SineSource.h"

using namespace headset;

namespace headset::softheadset::testing {
namespace {

struct CountedSlot {
    kernel::UsbIsochronousTransfer transfer;
    std::vector<uint8_t> buffer;
    std::atomic<int> submitted{0};
    std::atomic<int> completed{0};
    std::atomic<bool> resubmit{true};
    SoftwareHeadset* headset = nullptr;

    CountedSlot(SoftwareHeadset& h, uint8_t endpoint, uint32_t packets, uint32_t maxPacket) : headset(&h) {
        buffer.assign(size_t{packets} * maxPacket, 0);
        transfer.endpointAddress = endpoint;
        transfer.buffer = buffer.data();
        transfer.bufferLength = static_cast<uint32_t>(buffer.size());
        transfer.packetCount = packets;
        for (uint32_t i = 0; i < packets; ++i) {
            transfer.packets[i].offset = i * maxPacket;
            transfer.packets[i].length = (endpoint & 0x80) ? 0 : 192;
        }
        transfer.context = this;
        transfer.completion = [](kernel::UsbIsochronousTransfer& t, void* c) {
            auto* self = static_cast<CountedSlot*>(c);
            EXPECT_EQ(kernel::currentExecutionLevel(), kernel::ExecutionLevel::Dispatch);
            const bool again = t.status == NtStatus::Success && self->resubmit.load();
            self->completed.fetch_add(1);
            if (again) self->submit();
        };
    }
    void submit() {
        submitted.fetch_add(1);
        headset->submitIsochronous(transfer);
    }
};

TEST(HeadsetConcurrency, RequestThreadsAndTheClockShareTheHeadsetSafely) {
    ManualHeadset f("k2");
    SineSource sine(1000, -12);
    f.headset.setMicrophoneSource(&sine);
    startStreaming(f.headset);
    std::deque<CountedSlot> streams;
    for (int i = 0; i < 5; ++i) streams.emplace_back(f.headset, 0x82, 2, 384).submit();
    for (int i = 0; i < 2; ++i) streams.emplace_back(f.headset, 0x01, 2, 384).submit();

    std::atomic<bool> clockDone{false};
    std::thread clockThread([&] {
        for (int i = 0; i < 300; ++i) f.clock.advance(10);
        clockDone = true;
    });

    // A request thread: controls, statistics, and an extra OUT transfer that it
    // submits and at once cancels (the clock may serve it first: either way it
    // completes once).
    CountedSlot extra(f.headset, 0x01, 1, 384);
    extra.resubmit = false;
    int rounds = 0;
    while (!clockDone.load() || rounds < 50) {
        EXPECT_EQ(control(f.headset, 0xA2, usb::kAudioGetCur, 0x0100, 0x82, 3).status, NtStatus::Success);
        EXPECT_EQ(control(f.headset, 0x21, usb::kAudioSetCur, 0x0201, 0x0200, 2, {0x18, 0xFC}).status,
                  NtStatus::Success);
        (void)f.headset.statistics();
        const int before = extra.completed.load();
        extra.submit();
        f.headset.cancelIsochronous(extra.transfer);
        while (extra.completed.load() == before) std::this_thread::yield();
        ++rounds;
    }
    clockThread.join();
    EXPECT_EQ(extra.completed.load(), extra.submitted.load());

    for (CountedSlot& s : streams) s.resubmit = false;
    f.clock.advance(20);
    for (const CountedSlot& s : streams) {
        EXPECT_EQ(s.completed.load(), s.submitted.load());
        EXPECT_GT(s.completed.load(), 100);
    }
    // The five IN transfers in flight take 10 frames to drain; only the 10 after that find nothing queued.
    EXPECT_EQ(f.headset.statistics().inLostFrames, 10u);
}

} // namespace
} // namespace headset::softheadset::testing
