// The application's audio link through IOCTL_ASIO_LINK: who holds it, the
// token, the rings and their limits, and the parked watch request.
#include "DriverFixture.h"
#include "core/LinkService.h"

namespace headset::drivertest {
namespace {

using protocol::LinkCommand;
using protocol::SetCommand;

// Every test starts with a k3 device plugged in, a model that has the link, unlike the
// single-interface device in the last test.
class LinkTest : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        plugIn("k3");
    }
    // Sends a LINK_WRITE of the given byte count, every byte 0x11, with no output; Success alone
    // does not mean the bytes were queued, which playbackFill shows.
    Reply write(uint32_t token, size_t bytes) {
        std::vector<uint8_t> frames(bytes, 0x11);
        return send(protocol::IOCTL_ASIO_LINK, protocol::makeLinkWrite(token, frames.data(), bytes), 0);
    }
    // Reads with the smallest output the command takes: word 0 is the byte count, and the captured
    // bytes start at output offset 4.
    Reply read(uint32_t token) { return link(LinkCommand::LINK_READ, token, protocol::kLinkReadMinOutput); }
};

TEST_F(LinkTest, OneLinkAtATime) {
    // An open without an event handle: the reply holds the token (nonzero), the sample rate in
    // word 1 and the ASIO buffer size in word 4, as the settings and ASIO-buffer tests also read
    // them.
    Reply first = send(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0), 20);
    ASSERT_EQ(first.status, NtStatus::Success);
    EXPECT_NE(first.word(0), 0u);
    EXPECT_EQ(first.word(1), 48000u);
    EXPECT_EQ(first.word(2), 16u);
    EXPECT_EQ(first.word(3), 6u);
    EXPECT_EQ(first.word(4), 128u);
    // linkState 1 is open but not started; 2 is running, 0 closed.
    EXPECT_EQ(deviceState().linkState, 1u);

    // A second open while the link is held fails instead of replacing the holder.
    EXPECT_EQ(send(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0), 20).status, NtStatus::Unsuccessful);
    EXPECT_EQ(link(LinkCommand::LINK_CLOSE, first.word(0)).status, NtStatus::Success);
    EXPECT_EQ(deviceState().linkState, 0u);
    // After a close the link opens again, and the earlier token no longer matches it.
    const uint32_t second = openLink();
    EXPECT_NE(second, 0u);
    EXPECT_EQ(link(LinkCommand::LINK_START, first.word(0)).status, NtStatus::Unsuccessful); // stale token
}

TEST_F(LinkTest, ZeroAndWrongTokensAreNeverValid) {
    // With no link open, every token-checked command fails for token 0.
    for (LinkCommand c : {LinkCommand::LINK_CLOSE, LinkCommand::LINK_START, LinkCommand::LINK_STOP})
        EXPECT_EQ(link(c, 0).status, NtStatus::Unsuccessful);
    EXPECT_EQ(read(0).status, NtStatus::Unsuccessful);
    const uint32_t token = openLink();
    // With a link open, 0 and any value other than the issued token still fail, and neither failed
    // START changes the state.
    EXPECT_EQ(link(LinkCommand::LINK_START, 0).status, NtStatus::Unsuccessful);
    EXPECT_EQ(link(LinkCommand::LINK_START, token + 1).status, NtStatus::Unsuccessful);
    EXPECT_EQ(deviceState().linkState, 1u);
    // Unknown commands succeed without a token check.
    EXPECT_EQ(link(static_cast<LinkCommand>(8), 0).status, NtStatus::Success);
}

TEST(LinkServiceToken, ACounterThatReadsZeroStillGivesAValidToken) {
    // The token source always yields 0 here; open must still hand out a nonzero token, since 0
    // never matches.
    driver::LinkService link([]() -> uint32_t { return 0; });
    driver::LinkService::OpenResult opened{};
    ASSERT_TRUE(link.open(nullptr, opened));
    EXPECT_NE(opened.token, 0u);
    EXPECT_TRUE(link.tokenMatches(opened.token));
    EXPECT_FALSE(link.tokenMatches(0));
}

TEST_F(LinkTest, StartStopAndTheReportedState) {
    const uint32_t token = openLink();
    // START moves the state from 1 to 2; STOP returns it to 1 without closing, so the token stays
    // valid.
    link(LinkCommand::LINK_START, token);
    EXPECT_EQ(deviceState().linkState, 2u);
    EXPECT_TRUE(device_->link.isRunning());
    link(LinkCommand::LINK_STOP, token);
    EXPECT_EQ(deviceState().linkState, 1u);
}

TEST_F(LinkTest, ReadRightAfterStartIsEmptyEvenIfTheRingHeldData) {
    const uint32_t token = openLink();
    link(LinkCommand::LINK_START, token);
    std::vector<uint8_t> block(480, 7);
    ASSERT_TRUE(device_->link.appendCapture(block.data(), block.size()));
    // The first read after START consumes a pending reset: the 480 bytes already in the ring are
    // discarded and the count is 0.
    Reply first = read(token);
    EXPECT_EQ(first.status, NtStatus::Success);
    EXPECT_EQ(first.word(0), 0u);
    // Afterwards data flow: what the mixer appends is read back in order.
    for (int i = 0; i < 3; ++i) {
        // Three blocks of 120 bytes filled with 1, 2 and 3 come back in one read of 360: the first
        // payload byte is 1 and the last, at offset 4 + 359, is 3.
        std::vector<uint8_t> b(120, static_cast<uint8_t>(i + 1));
        device_->link.appendCapture(b.data(), b.size());
    }
    Reply second = read(token);
    ASSERT_EQ(second.word(0), 360u);
    EXPECT_EQ(second.output[4], 1);
    EXPECT_EQ(second.output[4 + 359], 3);
    EXPECT_EQ(read(token).word(0), 0u);
}

TEST_F(LinkTest, ReadMovesAtMost10584BytesAtATime) {
    const uint32_t token = openLink();
    link(LinkCommand::LINK_START, token);
    read(token); // consumes the pending reset
    std::vector<uint8_t> block(12000, 1);
    ASSERT_TRUE(device_->link.appendCapture(block.data(), block.size()));
    // 12000 bytes wait; one read moves 10584, the next the remaining 1416.
    EXPECT_EQ(read(token).word(0), 10584u);
    EXPECT_EQ(read(token).word(0), 12000u - 10584u);
}

TEST_F(LinkTest, TheCaptureRingRefusesWhatDoesNotFit) {
    // 92060 bytes fit; 101 more are refused whole, while exactly 100 more fit, so the ring holds
    // 92160 bytes.
    std::vector<uint8_t> block(92160 - 100, 1);
    EXPECT_TRUE(device_->link.appendCapture(block.data(), block.size()));
    EXPECT_FALSE(device_->link.appendCapture(block.data(), 101));
    EXPECT_TRUE(device_->link.appendCapture(block.data(), 100));
}

TEST_F(LinkTest, PlaybackLimitFollowsRateAndUsbBufferLevel) {
    struct Case {
        int32_t rate, level;
        size_t limit;
    } cases[] = {
        {44100, 1, 2116},
        {48000, 5, 6336},
        {48000, 1, 2304},
        {96000, 8, 19584},
        {48000, 0, 0},
        {48000, 9, 0},
    };
    // Levels 0 and 9 lie outside the usbbuf range and give a limit of 0.
    for (const auto& c : cases)
        EXPECT_EQ(driver::LinkService::playbackLimitFor(c.rate, c.level), c.limit) << c.rate << "/" << c.level;
}

// The limit table alone (2116 bytes at 44.1 kHz, usbbuf 1) would drop every
// 2880-byte answer of the application. A write is also accepted while no
// more than the least queue of the exchange waits before it, D = A + B - g
// (here 240 + 44 - 4 = 280 frames); what waits beyond D at a take is
// dropped, oldest first.
TEST_F(LinkTest, TheApplicationsBufferFitsAtEveryLevelAndTheQueueIsTrimmedToTheLeast) {
    set(SetCommand::SET_SAMPLE_RATE, 44100);
    set(SetCommand::SET_USB_BUFFER, 1);
    const uint32_t token = openLink();
    // At 44.1 kHz and usbbuf 1 the table allows 2116 bytes, less than one 2880-byte answer.
    EXPECT_EQ(device_->link.playbackLimit(), 2116u);
    std::vector<uint8_t> block(44 * 12);
    // One take of 44 frames, 528 bytes at 12 bytes a frame, sets the least queue D to 280 frames,
    // 3360 bytes.
    device_->link.takePlayback(block.data(), block.size()); // the mixer's block: 44 frames
    EXPECT_EQ(device_->link.leastPlaybackQueue(), 280u * 12);
    // The queue is empty, not more than D, so 2880 bytes are taken despite the table.
    EXPECT_EQ(write(token, 2880).status, NtStatus::Success);
    EXPECT_EQ(device_->link.playbackFill(), 2880u);
    std::vector<uint8_t> later(2880, 0x22);
    // 2880 bytes wait, still not more than 3360, so a second answer is queued.
    send(protocol::IOCTL_ASIO_LINK, protocol::makeLinkWrite(token, later.data(), later.size()), 0);
    EXPECT_EQ(device_->link.playbackFill(), 5760u) << "an answer right behind a late one";
    // 5760 bytes wait, more than D and more than the table allows: the 12 bytes are dropped whole,
    // though the status is Success.
    EXPECT_EQ(write(token, 12).status, NtStatus::Success);
    EXPECT_EQ(device_->link.playbackFill(), 5760u) << "more than D waits: dropped whole";

    // The take drops the oldest 5760 - 3360 = 2400 bytes, all from the first 0x11 answer, leaving
    // 480 of them in front; taking 44 frames then leaves 3360 - 528 = 2832 bytes.
    const auto take = device_->link.takePlayback(block.data(), block.size());
    EXPECT_TRUE(take.taken);
    EXPECT_EQ(take.dropped, 5760u - 280 * 12);
    EXPECT_EQ(block.front(), 0x11) << "the oldest went, the block comes from what is left";
    EXPECT_EQ(device_->link.playbackFill(), (280u - 44) * 12);
}

// Where the table has room it still bounds a write that finds more than D
// waiting: 48 kHz, usbbuf 5, L = 6336 bytes, D = 240 frames.
TEST_F(LinkTest, AWriteThatWouldPassTheTableByOneByteIsDroppedWhole) {
    const uint32_t token = openLink();
    ASSERT_EQ(device_->link.playbackLimit(), 6336u);
    std::vector<uint8_t> block(240 * 12);
    // A take of 240 frames sets D to 2880 bytes.
    device_->link.takePlayback(block.data(), block.size());
    EXPECT_EQ(device_->link.leastPlaybackQueue(), 2880u);
    // 2880 bytes go onto an empty queue, then 576 onto exactly D, which is not more than D.
    write(token, 2880);
    write(token, 576);
    ASSERT_EQ(device_->link.playbackFill(), 3456u);
    // 3456 bytes wait, more than D, so only the table bounds the write: 3456 + 2881 = 6337 passes
    // 6336 by one and is dropped.
    EXPECT_EQ(write(token, 6336 - 3456 + 1).status, NtStatus::Success);
    EXPECT_EQ(device_->link.playbackFill(), 3456u);
    EXPECT_EQ(write(token, 6336 - 3456).status, NtStatus::Success);
    EXPECT_EQ(device_->link.playbackFill(), 6336u);
}

TEST_F(LinkTest, WriteCountsThatLieAreRefused) {
    const uint32_t token = openLink();
    // More than the scratch allows.
    auto big = protocol::makeLinkCommand(LinkCommand::LINK_WRITE, token);
    // Word 2 is the payload count; the request really carries all 46069 bytes after the 12-byte
    // header, so only the scratch bound refuses it.
    protocol::WireWriter(big.data(), big.size()).word(2, 46069);
    big.resize(12 + 46069);
    EXPECT_EQ(send(protocol::IOCTL_ASIO_LINK, big, 0).status, NtStatus::InvalidParameter);
    // More than the request carries.
    auto lying = protocol::makeLinkCommand(LinkCommand::LINK_WRITE, token);
    // The count claims 480 bytes the request does not carry; nothing reaches the playback queue.
    protocol::WireWriter(lying.data(), lying.size()).word(2, 480);
    EXPECT_EQ(send(protocol::IOCTL_ASIO_LINK, lying, 0).status, NtStatus::BufferTooSmall);
    EXPECT_EQ(device_->link.playbackFill(), 0u);
}

TEST_F(LinkTest, ANewAsioBufferClosesTheLinkAndTheHoldersNextReadFails) {
    auto event = std::make_shared<kernel::KernelEvent>();
    // The registered event is the one the driver signals when it closes the link itself.
    const uint32_t token = openLink(handles_.add(event));
    link(LinkCommand::LINK_START, token);
    set(SetCommand::SET_ASIO_BUFFER, 128); // the current value: nothing happens
    EXPECT_EQ(read(token).status, NtStatus::Success);
    EXPECT_EQ(event->signalCount(), 0u);
    set(SetCommand::SET_ASIO_BUFFER, 256);
    EXPECT_EQ(event->signalCount(), 1u);
    // That close invalidated the token, so the holder's read fails, and a new open reports 256 in
    // word 4.
    EXPECT_EQ(read(token).status, NtStatus::Unsuccessful);
    Reply reopened = send(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0), 20);
    EXPECT_EQ(reopened.word(4), 256u);
}

TEST_F(LinkTest, ResetLinkClosesWithoutAToken) {
    auto event = std::make_shared<kernel::KernelEvent>();
    const uint32_t token = openLink(handles_.add(event));
    set(SetCommand::RESET_LINK);
    // RESET_LINK closes the link without a token and signals the event once; the old token then
    // fails even for a close.
    EXPECT_EQ(event->signalCount(), 1u);
    EXPECT_EQ(link(LinkCommand::LINK_CLOSE, token).status, NtStatus::Unsuccessful);
}

TEST_F(LinkTest, AHandleThatIsNotAnEventIsRefusedAndOpensNothing) {
    // A handle the table does not resolve to an event fails the open with InvalidHandle and leaves
    // the state closed.
    Reply r = send(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0x999), 20);
    EXPECT_EQ(r.status, NtStatus::InvalidHandle);
    EXPECT_EQ(deviceState().linkState, 0u);
}

TEST_F(LinkTest, CancellingTheWatchClosesTheLinkAndSignalsExactlyOnce) {
    auto event = std::make_shared<kernel::KernelEvent>();
    const uint64_t handle = handles_.add(event);
    // The use count before the driver takes its reference, compared while the link is open and
    // after it closes.
    const long unreferenced = event.use_count();
    const uint32_t token = openLink(handle);
    link(LinkCommand::LINK_START, token);
    // A LINK_WATCH with the valid token stays pending until cancelled.
    auto watch = park(protocol::IOCTL_ASIO_LINK, protocol::makeLinkCommand(LinkCommand::LINK_WATCH, token), 0);
    EXPECT_TRUE(watch->request->isPending());
    EXPECT_EQ(watch->completions, 0);
    EXPECT_EQ(event.use_count(), unreferenced + 1); // the driver holds a reference while the link is open

    // Cancelling the watch completes it once as Cancelled, closes the link, signals the event once
    // and drops the driver's reference.
    watch->request->cancel();
    EXPECT_EQ(watch->completions, 1);
    EXPECT_EQ(watch->request->status(), NtStatus::Cancelled);
    EXPECT_EQ(event->signalCount(), 1u);
    EXPECT_EQ(event.use_count(), unreferenced); // and releases it with the link
    EXPECT_EQ(deviceState().linkState, 0u);

    // Nothing more: the link is closed, mixer signals go nowhere.
    watch->request->cancel();
    // After the close, a second cancel, a mixer signal and another close neither signal again nor
    // complete the watch again.
    device_->link.signalEvent();
    device_->link.closeLink();
    EXPECT_EQ(event->signalCount(), 1u);
    EXPECT_EQ(watch->completions, 1);
}

TEST_F(LinkTest, AWatchOutlivingItsLinkClosesNoOtherClientsLink) {
    const uint32_t token = openLink();
    auto watch = park(protocol::IOCTL_ASIO_LINK, protocol::makeLinkCommand(LinkCommand::LINK_WATCH, token), 0);
    // Closing the link leaves the watch parked on it pending.
    link(LinkCommand::LINK_CLOSE, token);
    EXPECT_EQ(watch->completions, 0);
    auto event = std::make_shared<kernel::KernelEvent>();
    const uint32_t next = openLink(handles_.add(event));
    ASSERT_EQ(link(LinkCommand::LINK_START, next).status, NtStatus::Success);
    // The application that parked the old watch is gone; the link another
    // client opened since stays open and running.
    watch->request->cancel();
    EXPECT_EQ(watch->completions, 1);
    EXPECT_EQ(watch->request->status(), NtStatus::Cancelled);
    EXPECT_EQ(deviceState().linkState, 2u);
    EXPECT_EQ(event->signalCount(), 0u);
    EXPECT_EQ(link(LinkCommand::LINK_STOP, next).status, NtStatus::Success);
}

TEST_F(LinkTest, AWatchWithAWrongTokenIsNotParked) {
    openLink();
    // A watch with token 0 completes at once as Unsuccessful instead of parking.
    auto watch = park(protocol::IOCTL_ASIO_LINK, protocol::makeLinkCommand(LinkCommand::LINK_WATCH, 0), 0);
    EXPECT_EQ(watch->completions, 1);
    EXPECT_EQ(watch->request->status(), NtStatus::Unsuccessful);
}

TEST_F(LinkTest, SingleInterfaceDevicesHaveNoLink) {
    // Replugging as a single-interface model: the link cannot open, while mixer settings such as
    // the monitor switch still apply.
    plugIn("single");
    EXPECT_EQ(send(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0), 20).status, NtStatus::Unsuccessful);
    EXPECT_EQ(set(SetCommand::SET_MONITOR, 1).status, NtStatus::Success);
    EXPECT_EQ(mixerState()[protocol::MixerState::SwitchMonitor], 1u);
}

} // namespace
} // namespace headset::drivertest
