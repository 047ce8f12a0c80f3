// Isochronous streaming on the manual clock: packet sizes per rate, the
// microphone signal, the headphone path, ordering within a frame and the
// driver's pattern of transfers that resubmit themselves from completion.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "HeadsetTestSupport.h"
#include "headset/SineSource.h"
#include "headset/TestBufferSink.h"
#include "headset/TestBufferSource.h"

using namespace headset;

namespace headset::softheadset::testing {
namespace {

// `count` IN transfers of `packets` packets each that resubmit themselves from
// their completion while `running`, as the driver's capture engine does. The
// packets' payloads are collected in completion order.
struct CirculatingCapture {
    // The deque's emplace_back keeps earlier slots in place, which matters because each transfer's
    // context points at its IsoSlot and IsoSlot can't be copied or moved.
    SoftwareHeadset& headset;
    std::deque<IsoSlot> slots;
    // Clearing running stops resubmission, and each test then advances the clock so the transfers
    // still queued complete before the headset is destroyed.
    bool running = true;
    // packetBytes, payload and both frame lists are appended in completion order, one packetBytes
    // entry per packet and one frame entry per completion.
    std::vector<uint32_t> packetBytes;
    std::vector<uint8_t> payload;
    std::vector<uint32_t> completionFrames;
    std::vector<uint32_t> startFrames;

    CirculatingCapture(SoftwareHeadset& h, uint32_t count, uint32_t packets) : headset(h) {
        const uint16_t maxPacket = h.model().inMaxPacketSize;
        for (uint32_t i = 0; i < count; ++i) {
            IsoSlot& s = slots.emplace_back(0x82, packets, maxPacket);
            // Records the completed transfer, then resubmits the same transfer, so the slot count
            // and packets per slot stay constant for the whole run.
            s.onComplete = [this](IsoSlot& slot) {
                EXPECT_EQ(slot.transfer.status, NtStatus::Success);
                uint32_t sum = 0;
                for (uint32_t p = 0; p < slot.transfer.packetCount; ++p) {
                    packetBytes.push_back(slot.transfer.packets[p].length);
                    sum += slot.transfer.packets[p].length;
                }
                EXPECT_EQ(slot.transfer.transferLength, sum);
                const auto bytes = slot.received();
                payload.insert(payload.end(), bytes.begin(), bytes.end());
                // completionFrames is the clock's frame when the completion ran; startFrames is
                // the frame the headset assigned to the transfer.
                completionFrames.push_back(headset.currentFrameNumber());
                startFrames.push_back(slot.transfer.startFrame);
                if (running) {
                    EXPECT_EQ(headset.submitIsochronous(slot.transfer), NtStatus::Pending);
                }
            };
            // All count transfers are queued before the clock first advances.
            EXPECT_EQ(h.submitIsochronous(s.transfer), NtStatus::Pending);
        }
    }
};

TEST(HeadsetStream, InPacketsFollowTheRateWithTheExact44100Pattern) {
    const struct {
        const char* model;
        uint32_t rate;
        // Frames per packet over each 10-frame cycle: 44.1 frames/ms gives nine packets of 44 and
        // one of 45, 441 per 10 ms and 44100 per second.
        std::vector<uint32_t> framesPer10ms;
    } cases[] = {
        {"k3", 44100, {44, 44, 44, 44, 44, 44, 44, 44, 44, 45}},
        {"k1", 44100, {44, 44, 44, 44, 44, 44, 44, 44, 44, 45}},
        {"k3", 48000, std::vector<uint32_t>(10, 48)},
        {"k2c", 48000, std::vector<uint32_t>(10, 48)},
        {"k4", 96000, std::vector<uint32_t>(10, 96)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.rate));
        ManualHeadset f(c.model);
        startStreaming(f.headset);
        ASSERT_EQ(setRate(f.headset, 0x82, c.rate), NtStatus::Success);
        // A frame is 2 bytes per channel: 2 for mono k1, 4 for stereo k3.
        const uint32_t frameBytes = 2u * f.headset.model().microphoneChannels;
        // Five transfers of four packets; one packet per 1 ms frame gives 1000 packets over 1000
        // frames.
        CirculatingCapture capture(f.headset, 5, 4);
        f.clock.advance(1000);
        ASSERT_EQ(capture.packetBytes.size(), 1000u);
        uint64_t frames = 0;
        for (size_t i = 0; i < capture.packetBytes.size(); ++i) {
            // Indexing by i % 10 also requires the cycle to start at the first packet after the
            // rate is set.
            ASSERT_EQ(capture.packetBytes[i], c.framesPer10ms[i % 10] * frameBytes) << "packet " << i;
            frames += capture.packetBytes[i] / frameBytes;
        }
        EXPECT_EQ(frames, c.rate) << "one second of frames";
        EXPECT_EQ(f.headset.statistics().inLostFrames, 0u);
        // With resubmission off, 20 frames let the five queued 4-packet transfers complete.
        capture.running = false;
        f.clock.advance(20);
    }
}

TEST(HeadsetStream, SineSourceLevelAndFrequencyMeasuredFromInPackets) {
    const struct {
        const char* model;
        uint32_t rate;
        double hz;
        double dbfs;
    } cases[] = {{"k3", 48000, 1000, -6}, {"k1", 44100, 440, -20}, {"k2", 96000, 3000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ManualHeadset f(c.model);
        SineSource sine(c.hz, c.dbfs);
        f.headset.setMicrophoneSource(&sine);
        startStreaming(f.headset);
        ASSERT_EQ(setRate(f.headset, 0x82, c.rate), NtStatus::Success);
        CirculatingCapture capture(f.headset, 5, 2);
        f.clock.advance(1000);
        const std::vector<int16_t> s = toSamples(capture.payload);
        const uint32_t channels = f.headset.model().microphoneChannels;
        // One second gives rate × channels samples.
        ASSERT_EQ(s.size(), size_t{c.rate} * channels);

        double peak = 0, sumSquares = 0;
        int rising = 0;
        // Steps one frame at a time and measures the first channel; stereo frames must repeat it.
        for (size_t i = 0; i < s.size(); i += channels) {
            if (channels == 2) {
                ASSERT_EQ(s[i], s[i + 1]) << "both channels carry the tone";
            }
            peak = std::max(peak, std::abs(double(s[i])));
            sumSquares += double(s[i]) * s[i];
            // Counts rising zero crossings, comparing with the previous frame's sample, which may
            // lie in an earlier packet.
            if (i >= channels && s[i - channels] < 0 && s[i] >= 0) ++rising;
        }
        // Peak amplitude is 32767 × 10^(dBFS/20), capped at full scale: −6 dB gives about 16422,
        // −20 dB about 3277, 0 dB 32767.
        const double expectedPeak = std::min(32767.0, 32767.0 * std::pow(10.0, c.dbfs / 20));
        EXPECT_NEAR(peak, expectedPeak, expectedPeak * 0.002 + 1);
        // RMS is taken over one second of one channel; a sine's RMS is peak/√2, 3.0103 dB below
        // its peak level.
        const double rmsDb = 20 * std::log10(std::sqrt(sumSquares / c.rate) / 32767.0);
        EXPECT_NEAR(rmsDb, c.dbfs - 3.0103, 0.05);
        // A continuous tone of f Hz crosses zero upward f times a second, across packet borders too.
        EXPECT_NEAR(rising, c.hz, 1);
        capture.running = false;
        f.clock.advance(20);
    }
}

TEST(HeadsetStream, RateChangeTakesEffectFromTheNextFrame) {
    ManualHeadset f("k3");
    startStreaming(f.headset);
    // One packet per transfer makes packetBytes one entry per frame.
    CirculatingCapture capture(f.headset, 5, 1);
    f.clock.advance(10);
    ASSERT_EQ(setRate(f.headset, 0x82, 96000), NtStatus::Success);
    f.clock.advance(3);
    ASSERT_EQ(setRate(f.headset, 0x82, 44100), NtStatus::Success);
    f.clock.advance(10);
    // Ten frames at the default 48 kHz stereo (48 × 4 = 192 bytes), three at 96 kHz (384), then
    // the 44100 cycle of nine 176s and one 180.
    std::vector<uint32_t> expected(10, 48 * 4);
    expected.insert(expected.end(), 3, 96 * 4);
    for (uint32_t i = 0; i < 10; ++i) expected.push_back((i == 9 ? 45 : 44) * 4);
    EXPECT_EQ(capture.packetBytes, expected);
    // An unsupported rate stalls and the stream carries on unchanged.
    ManualHeadset mono("k1");
    startStreaming(mono.headset);
    EXPECT_EQ(setRate(mono.headset, 0x82, 96000), NtStatus::Unsuccessful);
    CirculatingCapture monoCapture(mono.headset, 5, 1);
    mono.clock.advance(3);
    // 96 bytes is 48 mono frames of 2 bytes, the same 48 kHz packets as before the rejected
    // request.
    EXPECT_EQ(monoCapture.packetBytes, (std::vector<uint32_t>{96, 96, 96}));
    capture.running = monoCapture.running = false;
    f.clock.advance(10);
    mono.clock.advance(10);
}

TEST(HeadsetStream, OutPacketsReachTheSinkInOrderAndGapsAreCounted) {
    ManualHeadset f("k3");
    TestBufferSink sink;
    f.headset.setHeadphoneSink(&sink);
    startStreaming(f.headset);
    ASSERT_EQ(setRate(f.headset, 0x01, 44100), NtStatus::Success);
    // Three transfers with 44/45-frame packets carrying a running count.
    const std::vector<std::vector<uint32_t>> frames = {{44, 44, 45}, {44}, {45, 44, 44, 44}};
    std::deque<IsoSlot> slots;
    int16_t next = 0;
    std::vector<int16_t> sent;
    std::vector<uint32_t> sentFrames;
    for (const auto& packetFrames : frames) {
        std::vector<uint32_t> lengths;
        // Each frame is 4 bytes: two 16-bit samples.
        for (uint32_t n : packetFrames) lengths.push_back(n * 4);
        // The buffer is laid out at 384 bytes per packet, while each packet's length is its real
        // payload.
        IsoSlot& s = slots.emplace_back(0x01, static_cast<uint32_t>(packetFrames.size()), 384, lengths);
        for (uint32_t p = 0; p < packetFrames.size(); ++p) {
            // Fills each packet with a running counter, two samples per frame, so order and loss
            // show up in the sink.
            auto* samples = reinterpret_cast<int16_t*>(s.buffer.data() + s.transfer.packets[p].offset);
            for (uint32_t i = 0; i < 2 * packetFrames[p]; ++i) {
                samples[i] = next;
                sent.push_back(next++);
            }
            sentFrames.push_back(packetFrames[p]);
        }
        ASSERT_EQ(f.headset.submitIsochronous(s.transfer), NtStatus::Pending);
    }
    // 3 + 1 + 4 = 8 packets, one per frame.
    f.clock.advance(8);
    EXPECT_EQ(sink.samples(), sent);
    EXPECT_EQ(sink.packetFrameCounts(), sentFrames);
    EXPECT_EQ(sink.packetRates(), std::vector<uint32_t>(8, 44100));
    EXPECT_EQ(sink.missingFrames(), 0u);
    for (const IsoSlot& s : slots) {
        EXPECT_EQ(s.completions, 1);
        EXPECT_EQ(s.transfer.status, NtStatus::Success);
    }
    // The first transfer spans 3 frames, so the second starts right after it.
    EXPECT_EQ(slots[1].transfer.startFrame, slots[0].transfer.startFrame + 3) << "queued back to back";
    EXPECT_EQ(slots[2].transfer.startFrame, slots[1].transfer.startFrame + 1);

    // Nothing queued for 10 ms: ten underruns, the earpieces play silence.
    f.clock.advance(10);
    const HeadsetStatistics st = f.headset.statistics();
    // Any 10 consecutive frames of the 44100 cycle total 441 frames, so the sink reports 441
    // missing frames for the ten underruns.
    EXPECT_EQ(st.outUnderruns, 10u);
    EXPECT_EQ(st.outPackets, 8u);
    EXPECT_EQ(sink.missingFrames(), 441u);
    const auto history = f.headset.recentFrames();
    // History covers the 8 streamed frames and the 10 idle ones; the first carried 44 frames × 4 =
    // 176 bytes.
    ASSERT_EQ(history.size(), 18u);
    EXPECT_EQ(history[0].outBytes, 176);
    EXPECT_TRUE(history[17].flags & FrameRecord::kOutUnderrun);
}

TEST(HeadsetStream, WithinAFrameOutIsServedBeforeInAndCompletionsComeAfterBothOutFirst) {
    ManualHeadset f("k3");
    TestBufferSource mic;
    f.headset.setMicrophoneSource(&mic);
    std::vector<std::string> events;
    // The sink and the source see the frame's work; the completions log themselves.
    struct LoggingSink : HeadphoneSink {
        std::vector<std::string>* events;
        // Called once per OUT packet as the headset hands it to the sink.
        void write(const int16_t*, uint32_t, uint32_t) override { events->push_back("out-packet"); }
    } sink;
    sink.events = &events;
    f.headset.setHeadphoneSink(&sink);
    startStreaming(f.headset);
    IsoSlot in(0x82, 1, 384);
    // 192 bytes is one 48 kHz stereo packet: 48 frames × 4 bytes.
    IsoSlot out(0x01, 1, 384, {192});
    in.onComplete = [&](IsoSlot&) { events.push_back("in-done"); };
    out.onComplete = [&](IsoSlot&) { events.push_back("out-done"); };
    ASSERT_EQ(f.headset.submitIsochronous(in.transfer), NtStatus::Pending); // IN submitted first on purpose
    ASSERT_EQ(f.headset.submitIsochronous(out.transfer), NtStatus::Pending);
    f.clock.advance(1);
    // Despite IN being submitted first, the OUT packet is written before completions run, and the
    // OUT completion precedes the IN one.
    EXPECT_EQ(events, (std::vector<std::string>{"out-packet", "out-done", "in-done"}));
    EXPECT_EQ(in.transfer.startFrame, out.transfer.startFrame);
}

TEST(HeadsetStream, CompletionsRunAtDispatchLevelWithoutTheHeadsetLock) {
    ManualHeadset f("k2");
    startStreaming(f.headset);
    // Two packets mean the completion runs in frame 2, after both are counted in the statistics.
    IsoSlot in(0x82, 2, 384);
    bool queried = false;
    in.onComplete = [&](IsoSlot&) {
        // Every call below takes the headset's lock: it would deadlock if the
        // completion ran under it.
        EXPECT_EQ(f.headset.queuedTransfers(0x82), 0u);
        EXPECT_EQ(f.headset.statistics().inPackets, 2u);
        // 0xA2 is a class request to an endpoint, device to host; GET_CUR reads the sampling
        // frequency of 0x82.
        EXPECT_EQ(control(f.headset, 0xA2, usb::kAudioGetCur, 0x0100, 0x82, 3).status, NtStatus::Success);
        queried = true;
    };
    ASSERT_EQ(f.headset.submitIsochronous(in.transfer), NtStatus::Pending);
    f.clock.advance(2);
    EXPECT_TRUE(queried);
    EXPECT_EQ(in.levelSeen, kernel::ExecutionLevel::Dispatch);
    // After the clock's tick the caller is back at passive level.
    EXPECT_EQ(kernel::currentExecutionLevel(), kernel::ExecutionLevel::Passive) << "level restored";
}

TEST(HeadsetStream, FiveCirculatingTransfersStreamGapFreeAndResubmitsStartNextFrame) {
    // usbbuf is the number of packets, and so frames, per transfer.
    for (uint32_t usbbuf : {1u, 4u, 8u}) {
        SCOPED_TRACE(usbbuf);
        ManualHeadset f("k2c");
        TestBufferSource mic;
        // The ramp holds 3000 frames of 48 mono samples, more than the 2000 frames plus drain
        // consume; the int16_t cast wraps, and the comparison below wraps the same way.
        std::vector<int16_t> ramp(48 * 3000);
        for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i);
        mic.push(ramp);
        f.headset.setMicrophoneSource(&mic);
        startStreaming(f.headset);
        CirculatingCapture capture(f.headset, 5, usbbuf);
        f.clock.advance(2000);
        // Every frame delivered an IN packet; none was lost.
        for (const FrameRecord& r : f.headset.recentFrames()) {
            ASSERT_TRUE(r.flags & FrameRecord::kInDelivered) << "frame " << r.frame;
        }
        EXPECT_EQ(f.headset.statistics().inLostFrames, 0u);
        // The microphone's samples arrive complete and in order.
        const std::vector<int16_t> got = toSamples(capture.payload);
        // 48 mono samples per frame at 48 kHz, over 2000 frames.
        ASSERT_EQ(got.size(), 48u * 2000);
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<int16_t>(i)) << i;
        // Transfers follow each other frame after frame: each starts where the
        // one before it ended, and each completes in its last frame.
        ASSERT_EQ(capture.startFrames.size(), 2000 / usbbuf);
        for (size_t i = 0; i < capture.startFrames.size(); ++i) {
            // Transfer i covers frames 1 + i×usbbuf to (i+1)×usbbuf: with usbbuf 4, transfer 2
            // starts in frame 9 and completes in frame 12.
            ASSERT_EQ(capture.startFrames[i], 1 + i * usbbuf) << i;
            ASSERT_EQ(capture.completionFrames[i], (i + 1) * usbbuf) << i;
        }
        capture.running = false;
        // 5 × usbbuf frames let each of the five queued transfers complete once more.
        f.clock.advance(5 * usbbuf);
        EXPECT_EQ(f.headset.queuedTransfers(0x82), 0u);
        // Each slot completes 2000/usbbuf/5 times during the run plus once while draining: with
        // usbbuf 8, 50 + 1 = 51.
        for (const IsoSlot& s : capture.slots) EXPECT_EQ(s.completions, static_cast<int>(2000 / usbbuf / 5 + 1));
    }
}

TEST(HeadsetStream, ATransferSubmittedFromACompletionStartsInTheNextFrame) {
    ManualHeadset f("k3");
    startStreaming(f.headset);
    // Three packets cover frames 1 to 3; the second transfer's two packets cover frames 4 and 5.
    IsoSlot first(0x82, 3, 384);
    IsoSlot second(0x82, 2, 384);
    uint32_t completedIn = 0;
    first.onComplete = [&](IsoSlot&) {
        completedIn = f.headset.currentFrameNumber();
        EXPECT_EQ(f.headset.submitIsochronous(second.transfer), NtStatus::Pending);
    };
    ASSERT_EQ(f.headset.submitIsochronous(first.transfer), NtStatus::Pending);
    f.clock.advance(10);
    EXPECT_EQ(first.transfer.startFrame, 1u);
    EXPECT_EQ(completedIn, 3u);
    // Submitted during frame 3's completion, it starts in frame 4, not in frame 3.
    EXPECT_EQ(second.transfer.startFrame, 4u);
    EXPECT_EQ(second.completions, 1);
    // Frame 4 delivered to the second transfer; nothing was lost between them.
    EXPECT_EQ(f.headset.statistics().inLostFrames, 5u) << "frames 6..10 only";
}

TEST(HeadsetStream, AnInPacketWithoutRoomIsCutToWholeFramesAndFlagged) {
    ManualHeadset f("k3");
    startStreaming(f.headset);
    IsoSlot in(0x82, 2, 384);
    // Packet 0 now has 100 bytes for a 192-byte, 48-frame packet; 100 bytes is exactly 25 whole
    // 4-byte frames.
    in.transfer.packets[1].offset = 100; // packet 0 has 100 bytes of room for 192
    // From offset 100, packet 1 has 300 bytes, enough for 192.
    in.transfer.bufferLength = 400;
    ASSERT_EQ(f.headset.submitIsochronous(in.transfer), NtStatus::Pending);
    f.clock.advance(2);
    EXPECT_EQ(in.transfer.status, NtStatus::Success);
    EXPECT_EQ(in.transfer.packets[0].length, 100u);
    EXPECT_EQ(in.transfer.packets[0].status, NtStatus::BufferOverflow);
    EXPECT_EQ(in.transfer.packets[1].length, 192u);
    EXPECT_EQ(in.transfer.packets[1].status, NtStatus::Success);
    // 100 cut bytes plus 192 full bytes; the cut packet is counted as an overrun, yet the transfer
    // itself succeeds.
    EXPECT_EQ(in.transfer.transferLength, 292u);
    EXPECT_EQ(f.headset.statistics().inOverrunPackets, 1u);
}

} // namespace
} // namespace headset::softheadset::testing
