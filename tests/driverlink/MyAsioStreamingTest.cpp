// The engine against the fake host: link set-up, the exchange of frames with
// the driver, stop and release, reset requests and the liveness poll.
#include <gtest/gtest.h>

#include <iterator>

#include "AllocationCounter.h"
#include "AsioTestFixture.h"
#include "driverlink/CUnknown.h"

using namespace headset;

namespace {

using namespace driverlink;
using driverlink_test::AsioTest;
using driverlink_test::makeFrames;
using driverlink_test::waitUntil;
using protocol::LinkCommand;

// Gives frame f, channel k the value f·10 + k − 1200, so frame 0 starts at −1200 and frame 120
// channel 0 is 0. Each sample is distinct and fits in 16 bits for the frame counts used here.
int sampleValue(size_t f, size_t k) { return static_cast<int>(f * 10 + k) - 1200; }
// The tests expect the written bytes to hold exactly these values, the negation of what was
// delivered.
int negatedValue(size_t f, size_t k) { return -sampleValue(f, k); }

TEST_F(AsioTest, InitOpensTheLinkWithOurEventAndLeavesTheWatchPending) {
    AsioLong lo, hi, preferred, granularity;
    asio->getBufferSize(&lo, &hi, &preferred, &granularity);
    // Before init the preferred size reported is 32.
    EXPECT_EQ(preferred, 32);
    // The init call is expected to send LINK_OPEN and then LINK_WATCH, and FakeLinkDriver parks
    // the watch, so one parked request is the sign that it arrived.
    ASSERT_EQ(asio->init(nullptr), ASIOTrue);
    // The watch was sent before init returned; the host may still be taking it in.
    ASSERT_TRUE(waitUntil([&] { return host.parkedCount() == 1; }));

    const auto seen = host.requests();
    ASSERT_GE(seen.size(), 2u);
    const auto& open = seen[0];
    EXPECT_EQ(open.controlCode, protocol::IOCTL_ASIO_LINK);
    EXPECT_EQ(open.word(0), 1u);
    EXPECT_EQ(open.input.size(), 256u);
    EXPECT_EQ(open.outputLength, 256u);
    // The handle travels as a 64-bit value in words 2 and 3, and FakeLinkDriver reads it with
    // u64(8).
    EXPECT_NE(open.word(2), 0u); // our event's handle, low word
    EXPECT_EQ(open.word(3), 0u); // its sign extension
    EXPECT_GE(open.passedFd, 0);
    const auto& watch = seen[1];
    EXPECT_EQ(watch.word(0), 5u);
    EXPECT_EQ(watch.word(1), driver.token);
    EXPECT_EQ(watch.input.size(), 512u);
    EXPECT_EQ(watch.outputLength, 512u);

    asio->getBufferSize(&lo, &hi, &preferred, &granularity);
    // After init all four sizes come out fixed: 240 frames, with no granularity.
    EXPECT_EQ(lo, 240);
    EXPECT_EQ(hi, 240);
    EXPECT_EQ(preferred, 240);
    EXPECT_EQ(granularity, 0);
}

TEST(AsioInit, FailsWithoutDeviceFilterOrLink) {
    struct Case {
        const char* what;
        void (*arrange)(driverlink_test::FakeHost&, driverlink_test::FakeLinkDriver&);
    };
    // Each case breaks init in a different way: the device is missing, the device has only a
    // "headset" filter and no control socket, or LINK_OPEN is refused.
    const Case cases[] = {
        {"no device", [](auto& h, auto&) { h.unpublish("headset0"); }},
        {"no control filter",
         [](auto& h, auto&) {
             h.unpublish("headset0");
             auto d = driverlink_test::headsetDevice("headset1");
             d.filters = {"headset"};
             h.publish(d);
         }},
        {"LINK_OPEN fails", [](auto&, auto& d) { d.setOpenFails(true); }},
    };
    // Each case gets its own host and driver, so no state carries over from one case to the next.
    for (const Case& c : cases) {
        driverlink_test::FakeHost host;
        driverlink_test::FakeLinkDriver driver(host);
        host.publish(driverlink_test::headsetDevice());
        c.arrange(host, driver);
        HRESULT status = S_OK;
        auto* engine = static_cast<MyAsio*>(MyAsio::createInstance(nullptr, &status));
        engine->AddRef();
        EXPECT_EQ(engine->init(nullptr), ASIOFalse) << c.what;
        // Nothing stays open and nothing can start.
        EXPECT_TRUE(waitUntil([&] { return host.connectionCount() == 0; })) << c.what;
        EXPECT_EQ(engine->start(), ASE_NotPresent) << c.what;
        engine->Release();
    }
}

TEST_F(AsioTest, ReleaseClosesTheLinkCancelsTheWatchAndClosesTheHandle) {
    const long before = CUnknown::liveObjects();
    ASSERT_EQ(asio->init(nullptr), ASIOTrue);
    ASSERT_TRUE(waitUntil([&] { return host.parkedCount() == 1; }));
    // release() is expected to close the link, cancel the parked watch and drop the connection;
    // each check below looks at one of these.
    release();
    EXPECT_EQ(CUnknown::liveObjects(), before - 1);
    const auto seen = host.requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().word(0), static_cast<uint32_t>(LinkCommand::LINK_CLOSE));
    EXPECT_EQ(seen.back().word(1), driver.token);
    EXPECT_EQ(host.parkedCount(), 0u);
    // Exactly one Cancel is expected, and it must have matched the parked watch, because no parked
    // request remains.
    EXPECT_EQ(host.cancelsReceived(), 1);
    EXPECT_TRUE(waitUntil([&] { return host.connectionCount() == 0; }));
}

TEST_F(AsioTest, ExchangeDeinterleavesCallsTheHostAndWritesItsOutputBack) {
    startStreaming();
    // 480 frames are two 240-frame buffers, so two buffer switches happen, on halves 0 and 1.
    const auto frames = makeFrames(480, sampleValue);
    driver.deliver(frames);
    ASSERT_TRUE(waitUntil([&] { return driver.written().size() == frames.size(); }));
    EXPECT_EQ(recorder.switches.load(), 2);
    {
        std::lock_guard<std::mutex> lock(recorder.lock);
        EXPECT_EQ(recorder.halves, (std::vector<int>{0, 1}));
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(recorder.firstInputs[k], sampleValue(0, k));
            // firstInputs[6 + k] holds the first sample of channel k at the second switch, which
            // is frame 240.
            EXPECT_EQ(recorder.firstInputs[6 + k], sampleValue(240, k));
        }
    }
    // Half 1 still holds the second buffer: sample f of channel k is frame 240 + f.
    for (int k = 0; k < 6; ++k)
        for (int f = 0; f < 240; f += 37) EXPECT_EQ(recorder.input(k, 1)[f], sampleValue(240 + f, k));
    EXPECT_EQ(driver.written(), makeFrames(480, negatedValue));
    // Both buffers of one wake-up leave in one write.
    EXPECT_EQ(driver.writeCounts(), (std::vector<uint32_t>{5760}));
}

TEST_F(AsioTest, StreamThreadNeitherAllocatesNorFreesWhileItStreams) {
    recorder.countStreamAllocations = true;
    testsupport::AllocationCounter::reset();
    startStreaming();
    // A while of streaming with reads of every shape the driver sends: one
    // to three whole buffers, and blocks that split a buffer (usbbuf 3 and
    // 4 blocks leave part of a buffer waiting in the FIFO).
    const size_t blockFrames[] = {240, 480, 720, 144, 192, 336, 96};
    size_t deliveredFrames = 0;
    for (int round = 0; round < 700; ++round) {
        const size_t frames = blockFrames[round % std::size(blockFrames)];
        driver.deliver(makeFrames(frames, sampleValue));
        deliveredFrames += frames;
        // Only whole 240-frame buffers are written back, at 2880 bytes each (240 × 12), so a
        // partial buffer waits for the next block.
        const size_t wholeBuffers = deliveredFrames / 240;
        ASSERT_TRUE(waitUntil([&] { return driver.writtenBytes() == wholeBuffers * 2880; })) << "round " << round;
    }
    EXPECT_EQ(recorder.switches.load(), static_cast<int>(deliveredFrames / 240));
    // Reads, conversions, switches and writes after the first switch.
    EXPECT_EQ(testsupport::AllocationCounter::counted(), 0);
    EXPECT_EQ(testsupport::AllocationCounter::freed(), 0);
    // Each read is the 16-byte command (LINK_READ, token, two zero words);
    // nothing of the large exchange buffers travels or is cleared per wake.
    for (const auto& r : host.requests())
        if (r.controlCode == protocol::IOCTL_ASIO_LINK && r.word(0) == static_cast<uint32_t>(LinkCommand::LINK_READ)) {
            ASSERT_EQ(r.input.size(), 16u);
            EXPECT_EQ(r.word(1), driver.token);
            EXPECT_EQ(r.word(2), 0u);
            EXPECT_EQ(r.word(3), 0u);
            // Each read asks for 46080 bytes of output whatever the size of its input.
            EXPECT_EQ(r.outputLength, 46080u);
        }
}

TEST_F(AsioTest, ShortReadsWaitInTheFifoForTheRestOfTheBuffer) {
    startStreaming();
    const auto frames = makeFrames(240, sampleValue);
    // 1200 bytes are 100 frames, too few for a 240-frame buffer, so the read drains the queue
    // without a switch or a write.
    driver.deliver(std::vector<uint8_t>(frames.begin(), frames.begin() + 1200));
    ASSERT_TRUE(waitUntil([&] { return driver.captureQueued() == 0 && linkCount(LinkCommand::LINK_READ) >= 1; }));
    EXPECT_EQ(recorder.switches.load(), 0);
    EXPECT_TRUE(driver.written().empty());
    // The remaining 1680 bytes (140 frames) complete the buffer.
    driver.deliver(std::vector<uint8_t>(frames.begin() + 1200, frames.end()));
    ASSERT_TRUE(waitUntil([&] { return recorder.switches.load() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return driver.written().size() == frames.size(); }));
    EXPECT_EQ(driver.written(), makeFrames(240, negatedValue));
}

TEST_F(AsioTest, ImplausibleReadCountsAreDroppedAndTheStreamStaysAligned) {
    startStreaming();
    struct Case {
        uint32_t count;
        size_t bytes;
    };
    const Case cases[] = {
        {10596, 10596}, // more than one read can carry
        {100, 100},     // not whole frames
    };
    for (const Case& c : cases) {
        const size_t readsBefore = linkCount(LinkCommand::LINK_READ);
        driver.setNextReadAnswer(c.count, std::vector<uint8_t>(c.bytes, 0x7F));
        driver.signal();
        // Waiting for the read count to grow makes sure each bad answer was consumed before the
        // next case is set up.
        ASSERT_TRUE(waitUntil([&] { return linkCount(LinkCommand::LINK_READ) > readsBefore; }));
    }
    driver.deliver(makeFrames(240, sampleValue));
    ASSERT_TRUE(waitUntil([&] { return driver.written().size() == 2880; }));
    EXPECT_EQ(recorder.switches.load(), 1);
    // Exactly one switch and unchanged output show that none of the 0x7F filler bytes reached the
    // exchange.
    EXPECT_EQ(driver.written(), makeFrames(240, negatedValue));
}

TEST_F(AsioTest, StartTwiceStartsOnceAndStopEndsTheSwitches) {
    startStreaming();
    EXPECT_EQ(asio->start(), ASE_OK);
    // The second start() must not send another LINK_START.
    EXPECT_EQ(linkCount(LinkCommand::LINK_START), 1u);
    EXPECT_EQ(asio->stop(), ASE_OK);
    EXPECT_EQ(asio->stop(), ASE_OK);
    EXPECT_EQ(linkCount(LinkCommand::LINK_STOP), 1u);
    const size_t reads = linkCount(LinkCommand::LINK_READ);
    driver.deliver(makeFrames(240, sampleValue));
    // The pause gives a lingering stream thread time to read, if there were one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(recorder.switches.load(), 0);
    EXPECT_EQ(linkCount(LinkCommand::LINK_READ), reads); // no stream thread left to read
    // Streaming again starts from an empty exchange.
    ASSERT_EQ(asio->start(), ASE_OK);
    EXPECT_EQ(linkCount(LinkCommand::LINK_START), 2u);
}

TEST_F(AsioTest, ReleaseWhileRunningStopsThenClosesTheLink) {
    startStreaming();
    release();
    std::vector<uint32_t> commands;
    for (const auto& r : host.requests())
        if (r.controlCode == protocol::IOCTL_ASIO_LINK && r.word(0) != static_cast<uint32_t>(LinkCommand::LINK_READ))
            commands.push_back(r.word(0));
    ASSERT_GE(commands.size(), 2u);
    // Reads are left out, because one may still land between the stop and the close.
    EXPECT_EQ(commands[commands.size() - 2], static_cast<uint32_t>(LinkCommand::LINK_STOP));
    EXPECT_EQ(commands.back(), static_cast<uint32_t>(LinkCommand::LINK_CLOSE));
}

TEST_F(AsioTest, FailedReadAsksTheHostForAResetAndEndsTheStreamThread) {
    startStreaming();
    driver.setReadsFail(true);
    driver.signal();
    ASSERT_TRUE(waitUntil([&] { return recorder.resetRequests.load() == 1; }));
    const size_t reads = linkCount(LinkCommand::LINK_READ);
    driver.setReadsFail(false);
    driver.deliver(makeFrames(240, sampleValue));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // With the reads working again the count stays put, which shows that the failed read ended the
    // stream thread.
    EXPECT_EQ(linkCount(LinkCommand::LINK_READ), reads);
    EXPECT_EQ(recorder.switches.load(), 0);
    EXPECT_EQ(recorder.resetRequests.load(), 1);
    EXPECT_EQ(recorder.otherMessages.load(), 0);
}

TEST_F(AsioTest, HostMayStopFromInsideItsResetCallback) {
    startStreaming();
    // The recorder calls stop on this engine from inside the reset callback, which must not
    // deadlock the thread that asks for the reset.
    recorder.stopOnReset = asio;
    driver.setReadsFail(true);
    driver.signal();
    ASSERT_TRUE(waitUntil([&] { return recorder.resetRequests.load() == 1; }));
    EXPECT_EQ(linkCount(LinkCommand::LINK_STOP), 1u);
    driver.setReadsFail(false);
    // Started again, the engine streams on a fresh thread.
    ASSERT_EQ(asio->start(), ASE_OK);
    driver.deliver(makeFrames(240, sampleValue));
    EXPECT_TRUE(waitUntil([&] { return recorder.switches.load() == 1; }));
}

TEST(AsioLiveness, ClosesTheHandleWhenTheDeviceStopsOrGoesAway) {
    struct Case {
        const char* what;
        void (*arrange)(driverlink_test::FakeHost&, driverlink_test::FakeLinkDriver&);
    };
    const Case cases[] = {
        {"stopped flag", [](auto&, auto& d) { d.setStopped(true); }},
        {"state request fails", [](auto&, auto& d) { d.setDeviceStateFails(true); }},
        {"device unplugged", [](auto& h, auto&) { h.unpublish("headset0"); }},
    };
    for (const Case& c : cases) {
        driverlink_test::FakeHost host;
        driverlink_test::FakeLinkDriver driver(host);
        driverlink_test::AsioHostRecorder recorder;
        host.publish(driverlink_test::headsetDevice());
        HRESULT status = S_OK;
        auto* engine = static_cast<MyAsio*>(MyAsio::createInstance(nullptr, &status));
        engine->AddRef();
        ASSERT_EQ(engine->init(nullptr), ASIOTrue);
        // Creates twelve buffer infos with 240-frame buffers; the wait that follows checks that
        // the liveness poll has sent at least one state request before each case makes the device
        // look gone.
        ASSERT_EQ(engine->createBuffers(recorder.infos, 12, 240, &recorder.callbacks), ASE_OK);
        ASSERT_TRUE(waitUntil([&] { return host.requestCount(protocol::IOCTL_CONTROL, 24) >= 1; })) << c.what;
        c.arrange(host, driver);
        // In each case the engine is expected to close its connection on its own, because the test
        // closes nothing.
        EXPECT_TRUE(waitUntil([&] { return host.connectionCount() == 0; })) << c.what;
        // With the handle closed, the first read of a new start fails and asks for a reset.
        EXPECT_EQ(engine->start(), ASE_OK);
        driver.signal();
        EXPECT_TRUE(waitUntil([&] { return recorder.resetRequests.load() == 1; })) << c.what;
        engine->Release();
    }
}

TEST_F(AsioTest, SamplePositionCountsFramesHandedToTheHost) {
    startStreaming();
    constexpr int kSwitches = 1000;
    for (int delivered = 0; delivered < kSwitches;) {
        // One read carries at most three 240-frame buffers, since 3 × 2880 = 8640 bytes is within
        // the read limit.
        const int now = std::min(3, kSwitches - delivered); // three buffers fit one read
        driver.deliver(makeFrames(240 * now, sampleValue));
        delivered += now;
        ASSERT_TRUE(waitUntil([&] { return recorder.switches.load() == delivered; }));
    }
    ASIOSamples position{};
    ASIOTimeStamp stamp{};
    ASSERT_EQ(asio->getSamplePosition(&position, &stamp), ASE_OK);
    EXPECT_EQ(position.hi, 0u);
    // 1000 switches of 240 frames are 240000 frames, which fits in the low word.
    EXPECT_EQ(position.lo, 240000u);
    EXPECT_NE(uint64_t(stamp.hi) << 32 | stamp.lo, 0u);
    // The stamp is taken as a 64-bit count that must be a non-zero multiple of 1000000.
    EXPECT_EQ((uint64_t(stamp.hi) << 32 | stamp.lo) % 1000000, 0u); // whole milliseconds
}

} // namespace
