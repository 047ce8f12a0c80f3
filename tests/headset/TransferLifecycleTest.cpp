// Selection of configuration and interfaces, and the life of a transfer:
// refused at submit, cancelled, dropped by an interface change, unplugged.
// Each way ends in exactly one completion.
#include <gtest/gtest.h>

#include <deque>

#include "HeadsetTestSupport.h"

using namespace headset;

namespace headset::softheadset::testing {
namespace {

TEST(HeadsetSelection, ConfigurationAndInterfacesAreCheckedAgainstTheDescriptors) {
    ManualHeadset f("k2");
    kernel::UsbInterfaceSelection sel;
    EXPECT_EQ(f.headset.selectInterface(1, 1, sel), NtStatus::InvalidDeviceRequest) << "not configured yet";

    const uint8_t all[] = {0, 1, 2};
    const uint8_t duplicate[] = {0, 1, 1};
    const uint8_t missing[] = {0, 3};
    // Each refused call differs from the accepted one below in a single argument: configuration
    // value 2, interface 1 listed twice, an interface 3 the k2 descriptors lack, a null list, or a
    // count of zero; none of them may leave the headset configured.
    EXPECT_EQ(f.headset.selectConfiguration(2, all, 3), NtStatus::InvalidParameter);
    EXPECT_EQ(f.headset.selectConfiguration(1, duplicate, 3), NtStatus::InvalidParameter);
    EXPECT_EQ(f.headset.selectConfiguration(1, missing, 2), NtStatus::InvalidParameter);
    EXPECT_EQ(f.headset.selectConfiguration(1, nullptr, 3), NtStatus::InvalidParameter);
    EXPECT_EQ(f.headset.selectConfiguration(1, all, 0), NtStatus::InvalidParameter);
    EXPECT_FALSE(f.headset.isConfigured());
    ASSERT_EQ(f.headset.selectConfiguration(1, all, 3), NtStatus::Success);
    EXPECT_TRUE(f.headset.isConfigured());

    // Interface 1 has no alternate 2, interface 0 has no alternate 1, and interface 3 does not
    // exist, so all three are refused before a valid selection is tried.
    EXPECT_EQ(f.headset.selectInterface(1, 2, sel), NtStatus::InvalidParameter);
    EXPECT_EQ(f.headset.selectInterface(0, 1, sel), NtStatus::InvalidParameter);
    EXPECT_EQ(f.headset.selectInterface(3, 0, sel), NtStatus::InvalidParameter);

    ASSERT_EQ(f.headset.selectInterface(1, 0, sel), NtStatus::Success);
    EXPECT_EQ(sel.pipeCount, 0u) << "alternate 0 has no pipes";
    // Alternate 1 of interface 2 is the one carrying the isochronous IN pipe 0x82, with a 384-byte
    // maximum packet and an interval of one frame, as the checks below confirm.
    ASSERT_EQ(f.headset.selectInterface(2, 1, sel), NtStatus::Success);
    ASSERT_EQ(sel.pipeCount, 1u);
    EXPECT_EQ(sel.interfaceNumber, 2);
    EXPECT_EQ(sel.alternateSetting, 1);
    EXPECT_EQ(sel.pipes[0].endpointAddress, 0x82);
    EXPECT_EQ(sel.pipes[0].type, kernel::UsbEndpointType::Isochronous);
    EXPECT_EQ(sel.pipes[0].maximumPacketSize, 384);
    EXPECT_EQ(sel.pipes[0].interval, 1);
    EXPECT_EQ(f.headset.alternateSetting(2), 1);

    // A pipe can be reset only while its interface sits in a non-zero alternate; 0x05 appears in
    // no descriptor at all.
    EXPECT_EQ(f.headset.resetPipe(0x82), NtStatus::Success);
    EXPECT_EQ(f.headset.resetPipe(0x01), NtStatus::InvalidParameter) << "interface 1 is in alternate 0";
    EXPECT_EQ(f.headset.resetPipe(0x05), NtStatus::InvalidParameter);

    // Unconfiguring puts everything back.
    ASSERT_EQ(f.headset.selectConfiguration(0, nullptr, 0), NtStatus::Success);
    EXPECT_FALSE(f.headset.isConfigured());
    EXPECT_EQ(f.headset.resetPipe(0x82), NtStatus::InvalidParameter);
}

// With only interface 0 present, endpoint 0x82 never becomes active, so both the submit and the
// rate request fail.
TEST(HeadsetSelection, SingleInterfaceDeviceHasInterfaceZeroOnly) {
    ManualHeadset f("single");
    const uint8_t zero[] = {0};
    const uint8_t three[] = {0, 1, 2};
    EXPECT_EQ(f.headset.selectConfiguration(1, three, 3), NtStatus::InvalidParameter);
    ASSERT_EQ(f.headset.selectConfiguration(1, zero, 1), NtStatus::Success);
    kernel::UsbInterfaceSelection sel;
    EXPECT_EQ(f.headset.selectInterface(0, 0, sel), NtStatus::Success);
    EXPECT_EQ(sel.pipeCount, 0u);
    EXPECT_EQ(f.headset.selectInterface(1, 1, sel), NtStatus::InvalidParameter);
    IsoSlot in(0x82, 1, 96);
    EXPECT_EQ(f.headset.submitIsochronous(in.transfer), NtStatus::InvalidParameter);
    EXPECT_EQ(setRate(f.headset, 0x82, 48000), NtStatus::Unsuccessful);
    // Frames pass after the refusal to show that the frame loop never completes the refused
    // transfer a second time.
    f.clock.advance(5);
    EXPECT_EQ(in.completions, 1);
}

// Each case gets a fresh streaming k3 headset and a two-packet slot with 192-byte lengths, then
// spoils one field; the refusal must be returned, completed synchronously at Dispatch level, never
// completed again by later frames, and counted exactly once in isoRefused.
TEST(HeadsetTransfers, InvalidTransfersCompleteOnceWithInvalidParameter) {
    struct Case {
        const char* name;
        uint8_t endpoint;
        void (*spoil)(IsoSlot&);
    };
    const Case cases[] = {
        {"unknown endpoint", 0x03, [](IsoSlot&) {}},
        {"control endpoint", 0x00, [](IsoSlot&) {}},
        {"no packets", 0x82, [](IsoSlot& s) { s.transfer.packetCount = 0; }},
        {"eleven packets", 0x82, [](IsoSlot& s) { s.transfer.packetCount = 11; }},
        {"no buffer", 0x82, [](IsoSlot& s) { s.transfer.buffer = nullptr; }},
        {"IN offset past the buffer", 0x82, [](IsoSlot& s) { s.transfer.packets[1].offset = s.transfer.bufferLength; }},
        {"IN offsets going back", 0x82, [](IsoSlot& s) { s.transfer.packets[1].offset = 0; s.transfer.packets[0].offset = 10; }},
        {"OUT packet past the buffer", 0x01, [](IsoSlot& s) { s.transfer.packets[1].offset = s.transfer.bufferLength - 100; }},
        {"OUT offset overflow", 0x01, [](IsoSlot& s) { s.transfer.packets[1].offset = 0xFFFFFFF0u; }},
        {"OUT packet over max packet", 0x01, [](IsoSlot& s) { s.transfer.packets[0].length = 388; }},
        {"OUT partial frame", 0x01, [](IsoSlot& s) { s.transfer.packets[0].length = 190; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualHeadset f("k3");
        startStreaming(f.headset);
        IsoSlot s(c.endpoint, 2, 384, {192, 192});
        c.spoil(s);
        EXPECT_EQ(f.headset.submitIsochronous(s.transfer), NtStatus::InvalidParameter);
        EXPECT_EQ(s.completions, 1) << "completed before submit returned";
        EXPECT_EQ(s.transfer.status, NtStatus::InvalidParameter);
        EXPECT_EQ(s.levelSeen, kernel::ExecutionLevel::Dispatch);
        f.clock.advance(5);
        EXPECT_EQ(s.completions, 1);
        EXPECT_EQ(f.headset.statistics().isoRefused, 1u);
    }

    // An endpoint whose interface is in alternate 0 is not active.
    ManualHeadset f("k3");
    const uint8_t all[] = {0, 1, 2};
    ASSERT_EQ(f.headset.selectConfiguration(1, all, 3), NtStatus::Success);
    IsoSlot idle(0x82, 1, 384);
    EXPECT_EQ(f.headset.submitIsochronous(idle.transfer), NtStatus::InvalidParameter);

    // A transfer still in flight cannot be submitted a second time.
    startStreaming(f.headset);
    // The same transfer struct serves both submissions, so its status reflects whichever
    // completion ran last.
    IsoSlot twice(0x82, 2, 384);
    EXPECT_EQ(f.headset.submitIsochronous(twice.transfer), NtStatus::Pending);
    EXPECT_EQ(f.headset.submitIsochronous(twice.transfer), NtStatus::InvalidParameter);
    // The second submission is completed at once even though the first is still queued.
    EXPECT_EQ(twice.completions, 1);
    f.clock.advance(2);
    EXPECT_EQ(twice.completions, 2) << "the first submission is served as usual";
    EXPECT_EQ(twice.transfer.status, NtStatus::Success);
}

// Three four-packet IN transfers are queued on 0x82, and only the head one receives packets.
TEST(HeadsetTransfers, CancelCompletesExactlyOnceAndLaterTransfersMoveUp) {
    ManualHeadset f("k3");
    startStreaming(f.headset);
    std::deque<IsoSlot> slots;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(f.headset.submitIsochronous(slots.emplace_back(0x82, 4, 384).transfer), NtStatus::Pending);
    }
    f.clock.advance(2); // the head transfer has two of its four packets
    f.headset.cancelIsochronous(slots[0].transfer);
    EXPECT_EQ(slots[0].completions, 1);
    EXPECT_EQ(slots[0].transfer.status, NtStatus::Cancelled);
    EXPECT_EQ(slots[0].levelSeen, kernel::ExecutionLevel::Dispatch);
    // Each IN packet served here carries 192 bytes, so two served frames give 384 bytes.
    EXPECT_EQ(slots[0].transfer.transferLength, 2u * 192) << "the bytes received before the cancel";
    EXPECT_EQ(slots[0].transfer.packets[1].status, NtStatus::Success);
    EXPECT_EQ(slots[0].transfer.packets[2].status, NtStatus::Cancelled);
    // Cancelling a transfer that has not started yet also completes it exactly once.
    f.headset.cancelIsochronous(slots[2].transfer); // the queued tail
    EXPECT_EQ(slots[2].completions, 1);
    f.headset.cancelIsochronous(slots[0].transfer); // no longer queued: nothing happens
    EXPECT_EQ(slots[0].completions, 1);

    // The middle transfer starts in frame 3, so its four packets end in frame 6, within the four
    // frames advanced here.
    f.clock.advance(4);
    EXPECT_EQ(slots[1].completions, 1);
    EXPECT_EQ(slots[1].transfer.status, NtStatus::Success);
    EXPECT_EQ(slots[1].transfer.startFrame, 3u) << "moved up to the frame after the cancel";
    f.headset.cancelIsochronous(slots[1].transfer); // completed already: nothing happens
    EXPECT_EQ(slots[1].completions, 1);
    // The two cancels that found nothing queued are not counted.
    EXPECT_EQ(f.headset.statistics().isoCancelled, 2u);
}

// Selecting alternate 0 of interface 2 drops only the transfers on that interface's endpoint 0x82.
// The OUT transfer on 0x01 survives until the configuration is selected again, which resets every
// interface. The ten frames afterwards prove that neither transfer completes a second time.
TEST(HeadsetTransfers, AnInterfaceChangeCancelsWhatWasQueuedOnItsEndpoint) {
    ManualHeadset f("k3");
    startStreaming(f.headset);
    IsoSlot in(0x82, 4, 384);
    IsoSlot out(0x01, 4, 384, {192, 192, 192, 192});
    ASSERT_EQ(f.headset.submitIsochronous(in.transfer), NtStatus::Pending);
    ASSERT_EQ(f.headset.submitIsochronous(out.transfer), NtStatus::Pending);
    kernel::UsbInterfaceSelection sel;
    ASSERT_EQ(f.headset.selectInterface(2, 0, sel), NtStatus::Success);
    EXPECT_EQ(in.completions, 1);
    EXPECT_EQ(in.transfer.status, NtStatus::Cancelled);
    EXPECT_EQ(out.completions, 0);
    const uint8_t all[] = {0, 1, 2};
    ASSERT_EQ(f.headset.selectConfiguration(1, all, 3), NtStatus::Success);
    EXPECT_EQ(out.completions, 1);
    EXPECT_EQ(out.transfer.status, NtStatus::Cancelled);
    f.clock.advance(10);
    EXPECT_EQ(in.completions + out.completions, 2);
}

TEST(HeadsetTransfers, UnplugFailsEverythingQueuedAndEverythingAfter) {
    ManualHeadset f("k2");
    startStreaming(f.headset);
    std::deque<IsoSlot> slots;
    // Five resubmitting IN slots keep 0x82 busy, and one eight-packet OUT transfer is queued
    // alongside them.
    for (int i = 0; i < 5; ++i) {
        IsoSlot& s = slots.emplace_back(0x82, 2, 384);
        // The driver resubmits only on success; a resubmit here would fail at once.
        s.onComplete = [&](IsoSlot& self) {
            if (self.transfer.status == NtStatus::Success) f.headset.submitIsochronous(self.transfer);
        };
        ASSERT_EQ(f.headset.submitIsochronous(s.transfer), NtStatus::Pending);
    }
    IsoSlot out(0x01, 8, 384, std::vector<uint32_t>(8, 192));
    ASSERT_EQ(f.headset.submitIsochronous(out.transfer), NtStatus::Pending);
    // Three frames let the two-packet head transfer finish once and be resubmitted before the
    // unplug.
    f.clock.advance(3);
    EXPECT_TRUE(f.headset.isPlugged());
    f.headset.unplug();
    EXPECT_FALSE(f.headset.isPlugged());
    for (const IsoSlot& s : slots) {
        EXPECT_EQ(s.statuses.back(), NtStatus::DeviceNotConnected);
        EXPECT_EQ(s.levelSeen, kernel::ExecutionLevel::Dispatch);
    }
    // The head slot's resubmitted transfer was still queued at unplug, so it completes a second
    // time with the failure.
    EXPECT_EQ(slots[0].completions, 2) << "one success before, one failure at unplug";
    EXPECT_EQ(out.completions, 1);
    EXPECT_EQ(out.transfer.status, NtStatus::DeviceNotConnected);
    EXPECT_EQ(f.headset.queuedTransfers(0x82), 0u);

    // After the unplug every entry point returns DeviceNotConnected. A submitted transfer is still
    // completed once, so the caller's cleanup path runs as usual.
    IsoSlot late(0x82, 1, 384);
    EXPECT_EQ(f.headset.submitIsochronous(late.transfer), NtStatus::DeviceNotConnected);
    EXPECT_EQ(late.completions, 1);
    kernel::UsbInterfaceSelection sel;
    EXPECT_EQ(f.headset.selectInterface(2, 1, sel), NtStatus::DeviceNotConnected);
    const uint8_t all[] = {0, 1, 2};
    EXPECT_EQ(f.headset.selectConfiguration(1, all, 3), NtStatus::DeviceNotConnected);
    EXPECT_EQ(f.headset.resetPipe(0x82), NtStatus::DeviceNotConnected);
    EXPECT_EQ(control(f.headset, 0x80, usb::kGetDescriptor, 0x0100, 0, 18).status, NtStatus::DeviceNotConnected);

    // The frame counter stays fixed, which shows that the clock no longer ticks the headset.
    const uint64_t framesBefore = f.headset.statistics().frames;
    f.clock.advance(10);
    EXPECT_EQ(f.headset.statistics().frames, framesBefore) << "an unplugged headset sees no frames";
    EXPECT_EQ(late.completions, 1);
}

// The headset lives in an inner scope so that its destructor runs while the transfer is still
// queued. The slot is declared outside that scope so it outlives the headset and can receive the
// completion.
TEST(HeadsetTransfers, DestroyingTheHeadsetCompletesWhatIsStillQueued) {
    FrameClock clock(FrameClock::Mode::Manual);
    IsoSlot in(0x82, 4, 384);
    {
        SoftwareHeadset h(model("k3"), clock);
        startStreaming(h);
        ASSERT_EQ(h.submitIsochronous(in.transfer), NtStatus::Pending);
    }
    EXPECT_EQ(in.completions, 1);
    EXPECT_EQ(in.transfer.status, NtStatus::DeviceNotConnected);
    clock.advance(5); // the clock no longer knows the headset
}

} // namespace
} // namespace headset::softheadset::testing
