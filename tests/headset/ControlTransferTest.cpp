// Endpoint 0: descriptor truncation, sampling frequency and volume controls,
// the vendor info block, stalls, the log, and a headset that stops answering.
#include <gtest/gtest.h>

#include "HeadsetTestSupport.h"
#include "headset/FirmwareInfoBlock.h"
#include "protocol/ProductIds.h"

using namespace headset;

namespace headset::softheadset::testing {
namespace {

// These are bmRequestType bytes for class requests, with an endpoint or interface recipient; the
// direction bit is added for device-to-host requests.
constexpr uint8_t kClassEndpointOut = usb::kTypeClass | usb::kRecipientEndpoint;
constexpr uint8_t kClassEndpointIn = kClassEndpointOut | usb::kDirectionIn;
constexpr uint8_t kClassInterfaceOut = usb::kTypeClass | usb::kRecipientInterface;
constexpr uint8_t kClassInterfaceIn = kClassInterfaceOut | usb::kDirectionIn;

// This reads an endpoint's current sampling frequency with GET_CUR; wValue 0x0100 selects the
// sampling frequency control, and three bytes come back.
uint32_t getRate(SoftwareHeadset& h, uint8_t endpoint) {
    const ControlResult r = control(h, kClassEndpointIn, usb::kAudioGetCur, 0x0100, endpoint, 3);
    EXPECT_EQ(r.status, NtStatus::Success);
    // The three bytes are little-endian, low byte first, so 48000 (0x00BB80) arrives as 0x80,
    // 0xBB, 0x00. Any other length gives 0, which makes a short answer fail the caller's
    // comparison.
    return r.data.size() == 3 ? r.data[0] | (r.data[1] << 8) | (r.data[2] << 16) : 0;
}

// This reads one channel's volume from the unit in the high byte of wIndex 0x0200; the request
// argument chooses GET_CUR, GET_MIN, GET_MAX or GET_RES.
int16_t getVolume(SoftwareHeadset& h, uint8_t request, uint16_t channel) {
    const ControlResult r = control(h, kClassInterfaceIn, request, 0x0200 | channel, 0x0200, 2);
    EXPECT_EQ(r.status, NtStatus::Success);
    // The two little-endian bytes are read as signed, so 0x18, 0xFC gives 0xFC18, which is -1000.
    return r.data.size() == 2 ? static_cast<int16_t>(r.data[0] | (r.data[1] << 8)) : 0;
}

TEST(HeadsetControl, DescriptorAnswersAreCutToWLength) {
    ManualHeadset f("k3");
    // This is the full configuration descriptor length, which is expected whenever wLength asks
    // for more than the descriptor holds.
    const size_t total = f.headset.configurationDescriptor().size();
    // The high byte of wValue picks the descriptor, 1 for device and 2 for configuration. The
    // answer is the smaller of wLength and the descriptor's size, so asking 64 of the 18-byte
    // device descriptor returns 18.
    const struct {
        uint16_t value;
        uint16_t length;
        size_t expected;
    } cases[] = {
        {0x0100, 8, 8},
        {0x0100, 64, 18},
        {0x0200, 9, 9},
        {0x0200, 4, 4},
        {0x0200, 1000, total},
    };
    for (const auto& c : cases) {
        // 0x80 marks a standard device-to-host request sent to the device.
        const ControlResult r = control(f.headset, 0x80, usb::kGetDescriptor, c.value, 0, c.length);
        EXPECT_EQ(r.status, NtStatus::Success);
        EXPECT_EQ(r.data.size(), c.expected) << std::hex << c.value << " wLength " << std::dec << c.length;
    }
    // The low byte of wValue asks for configuration index 1, which does not exist, so the request
    // stalls.
    EXPECT_EQ(control(f.headset, 0x80, usb::kGetDescriptor, 0x0201, 0, 9).status, NtStatus::Unsuccessful)
        << "there is only configuration 0";
}

TEST(HeadsetControl, SamplingFrequencyFollowsSetCurAndRefusesRatesTheModelLacks) {
    ManualHeadset stereo("k2");
    // Both endpoints start at 48000 Hz.
    EXPECT_EQ(getRate(stereo.headset, 0x01), 48000u) << "power-on rate";
    // Each rate is set on both the OUT endpoint 0x01 and the IN endpoint 0x82 and read back;
    // setting 48000 last restores the starting state.
    for (uint32_t rate : {44100u, 96000u, 48000u}) {
        for (uint8_t ep : {uint8_t{0x01}, uint8_t{0x82}}) {
            EXPECT_EQ(setRate(stereo.headset, ep, rate), NtStatus::Success);
            EXPECT_EQ(getRate(stereo.headset, ep), rate);
        }
    }
    // Each endpoint keeps its own rate.
    ASSERT_EQ(setRate(stereo.headset, 0x82, 44100), NtStatus::Success);
    // Setting 0x82 left 0x01 at the 48000 it was given last in the loop.
    EXPECT_EQ(getRate(stereo.headset, 0x01), 48000u);

    ManualHeadset mono("k1");
    // k1 accepts none of these four values; each SET_CUR stalls and returns no data.
    for (uint32_t bad : {96000u, 22050u, 0u, 0xFFFFFFu}) {
        const ControlResult r = control(mono.headset, kClassEndpointOut, usb::kAudioSetCur, 0x0100, 0x82, 3,
                                        rateBytes(bad));
        EXPECT_EQ(r.status, NtStatus::Unsuccessful) << bad;
        EXPECT_TRUE(r.data.empty());
    }
    EXPECT_EQ(getRate(mono.headset, 0x82), 48000u) << "a stalled SET_CUR changes nothing";

    // Malformed sampling-frequency requests stall as well.
    const struct {
        // Each row changes one field of the valid request (wValue 0x0100, wIndex 0x82, wLength 3):
        // the control selector, the endpoint number, the endpoint direction, the length, or a
        // nonzero high byte in wIndex.
        uint16_t value, index, length;
    } malformed[] = {{0x0200, 0x82, 3}, {0x0100, 0x83, 3}, {0x0100, 0x02, 3}, {0x0100, 0x82, 4}, {0x0100, 0x182, 3}};
    for (const auto& m : malformed) {
        // Four data bytes are sent every time, so only the fields in the row differ.
        EXPECT_EQ(control(stereo.headset, kClassEndpointOut, usb::kAudioSetCur, m.value, m.index, m.length,
                          {0x44, 0xAC, 0x00, 0x00})
                      .status,
                  NtStatus::Unsuccessful)
            << std::hex << m.value << " " << m.index;
    }
}

TEST(HeadsetControl, VolumeRoundTripOnK2AndStallOnK1) {
    ManualHeadset k2("k2");
    // k2's limits come from protocol::kK2VolumeRange, and its resolution is 1.
    EXPECT_EQ(getVolume(k2.headset, usb::kAudioGetMin, 1), protocol::kK2VolumeRange.minimum);
    EXPECT_EQ(getVolume(k2.headset, usb::kAudioGetMax, 2), protocol::kK2VolumeRange.maximum);
    EXPECT_EQ(getVolume(k2.headset, usb::kAudioGetRes, 1), 1);
    // The log is cleared so that the count below sees only the two SET_CUR requests.
    k2.headset.clearControlLog();
    // The low byte of wValue selects channel 1 or 2, and 0x02 in the high byte selects the volume
    // control.
    for (uint16_t ch : {1, 2}) {
        EXPECT_EQ(control(k2.headset, kClassInterfaceOut, usb::kAudioSetCur, 0x0200 | ch, 0x0200, 2, {0x18, 0xFC}).status,
                  NtStatus::Success);
    }
    EXPECT_EQ(getVolume(k2.headset, usb::kAudioGetCur, 1), -1000);
    EXPECT_EQ(getVolume(k2.headset, usb::kAudioGetCur, 2), -1000);
    // The log shows what the driver sent: SET_CUR 0xFC18 to both channels.
    int setCurs = 0;
    // Only successful class-interface SET_CUR records carrying exactly these two bytes are
    // counted.
    for (const ControlRecord& r : k2.headset.controlLog()) {
        if (r.setup.requestType == kClassInterfaceOut && r.setup.request == usb::kAudioSetCur &&
            r.data == std::vector<uint8_t>{0x18, 0xFC} && r.status == NtStatus::Success) {
            ++setCurs;
        }
    }
    EXPECT_EQ(setCurs, 2);

    // Outside the range the unit clamps; the class's silence value 0x8000 becomes the minimum.
    control(k2.headset, kClassInterfaceOut, usb::kAudioSetCur, 0x0201, 0x0200, 2, {0x00, 0x01}); // +1 dB
    EXPECT_EQ(k2.headset.volume(1), protocol::kK2VolumeRange.maximum);
    // 0x8000 is the most negative int16, -32768, and it is stored as the range minimum.
    control(k2.headset, kClassInterfaceOut, usb::kAudioSetCur, 0x0201, 0x0200, 2, {0x00, 0x80});
    EXPECT_EQ(k2.headset.volume(1), protocol::kK2VolumeRange.minimum);

    ManualHeadset k2b("k2b");
    // k2b answers with its own range, kK2bVolumeRange.
    EXPECT_EQ(getVolume(k2b.headset, usb::kAudioGetMax, 1), protocol::kK2bVolumeRange.maximum);

    // Wrong channel, unit, control or length stall; so does every volume request on k1.
    const struct {
        uint16_t value, index, length;
    } malformed[] = {{0x0200, 0x0200, 2}, {0x0203, 0x0200, 2}, {0x0101, 0x0200, 2}, {0x0201, 0x0300, 2}, {0x0201, 0x0201, 2}, {0x0201, 0x0200, 1}};
    for (const auto& m : malformed) {
        EXPECT_EQ(control(k2.headset, kClassInterfaceIn, usb::kAudioGetCur, m.value, m.index, m.length).status,
                  NtStatus::Unsuccessful)
            << std::hex << m.value << " " << m.index;
    }
    ManualHeadset k1("k1");
    // k1 stalls volume requests in both directions, SET_CUR and GET_MIN alike.
    EXPECT_EQ(control(k1.headset, kClassInterfaceOut, usb::kAudioSetCur, 0x0201, 0x0200, 2, {0x18, 0xFC}).status,
              NtStatus::Unsuccessful);
    EXPECT_EQ(control(k1.headset, kClassInterfaceIn, usb::kAudioGetMin, 0x0201, 0x0200, 2).status,
              NtStatus::Unsuccessful);
}

TEST(HeadsetControl, VendorRequestReturnsTheInfoBlock) {
    ManualHeadset f("k2b");
    // The vendor request reads a 64-byte block when wLength asks for 64.
    const ControlResult r = control(f.headset, vendor::kRequestType, vendor::kReadInfoBlock, 0, 0, 64);
    ASSERT_EQ(r.status, NtStatus::Success);
    ASSERT_EQ(r.data.size(), 64u);
    // The block opens with a four-character tag and carries the vendor and product IDs as
    // little-endian words at offsets 6 and 8.
    EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 4), "HSFW");
    EXPECT_EQ(r.data[6] | (r.data[7] << 8), protocol::kMakerVendorId);
    EXPECT_EQ(r.data[8] | (r.data[9] << 8), protocol::kProductK2b);
    EXPECT_EQ(r.data[12], 2);
    EXPECT_EQ(r.data[14], vendor::kFlagVolumeUnit);
    EXPECT_EQ(r.data[15], 3);
    // A three-byte little-endian rate at offset 24 reads 96000 for k2b, and offset 48 holds the
    // model name as a NUL-terminated string.
    EXPECT_EQ(r.data[24] | (r.data[25] << 8) | (r.data[26] << 16), 96000);
    EXPECT_STREQ(reinterpret_cast<const char*>(&r.data[48]), "k2b");

    // A shorter wLength cuts the block short, while a nonzero wValue makes the request stall.
    EXPECT_EQ(control(f.headset, vendor::kRequestType, vendor::kReadInfoBlock, 0, 0, 10).data.size(), 10u);
    EXPECT_EQ(control(f.headset, vendor::kRequestType, vendor::kReadInfoBlock, 1, 0, 64).status, NtStatus::Unsuccessful);
}

TEST(HeadsetControl, EverythingElseStallsWithNothingTransferred) {
    ManualHeadset f("k2");
    const struct {
        uint8_t type, request;
        uint16_t value, index, length;
    } others[] = {
        {0x00, 0x09, 1, 0, 0},                      // SET_CONFIGURATION over endpoint 0
        {0x80, 0x00, 0, 0, 2},                      // GET_STATUS
        {0x00, usb::kGetDescriptor, 0x0100, 0, 18}, // GET_DESCRIPTOR with the OUT direction
        {0xC0, 0x01, 0, 0, 64},                     // unknown vendor request
        {0x40, vendor::kReadInfoBlock, 0, 0, 0},    // the info request as host-to-device
        {0xA2, usb::kAudioGetMin, 0x0100, 0x82, 3}, // rate range queries are not offered
        {0x23, 0x01, 0, 0, 0},                      // class request to "other"
    };
    // Each request must stall with Unsuccessful and transfer no bytes.
    for (const auto& o : others) {
        const ControlResult r = control(f.headset, o.type, o.request, o.value, o.index, o.length);
        EXPECT_EQ(r.status, NtStatus::Unsuccessful) << std::hex << int(o.type) << " " << int(o.request);
        EXPECT_TRUE(r.data.empty());
    }
    // A data stage without a buffer is the caller's fault, not a stall.
    kernel::UsbControlTransfer t;
    // Only the setup stage is filled in, asking for 18 bytes device-to-host, and t.data is never
    // set; submitControl returns InvalidParameter, not the Unsuccessful status of a stall.
    t.setup = {0x80, usb::kGetDescriptor, 0x0100, 0, 18};
    EXPECT_EQ(f.headset.submitControl(t), NtStatus::InvalidParameter);
}

TEST(HeadsetControl, UnansweredTransfersWaitUntilCancelledExactlyOnce) {
    ManualHeadset f("k2");
    // From here on, the headset leaves control transfers pending and does not answer them.
    f.headset.setAnswersControlTransfers(false);
    int completions = 0;
    NtStatus seen = NtStatus::Success;
    kernel::ExecutionLevel level = kernel::ExecutionLevel::Passive;
    // The completion is a lambda without captures, so the counters it updates are reached through
    // the context pointer.
    struct Ctx {
        int* completions;
        NtStatus* seen;
        kernel::ExecutionLevel* level;
    } ctx{&completions, &seen, &level};
    // Both transfers ask to set the IN endpoint 0x82 to 44100 Hz, using the same data bytes.
    std::vector<uint8_t> data = rateBytes(44100);
    kernel::UsbControlTransfer a, b;
    for (auto* t : {&a, &b}) {
        t->setup = {kClassEndpointOut, usb::kAudioSetCur, 0x0100, 0x82, 3};
        t->data = data.data();
        t->context = &ctx;
        t->completion = [](kernel::UsbControlTransfer& tr, void* c) {
            auto* x = static_cast<Ctx*>(c);
            ++*x->completions;
            *x->seen = tr.status;
            *x->level = kernel::currentExecutionLevel();
        };
        // Each submit returns Pending at once, because nothing answers.
        EXPECT_EQ(f.headset.submitControl(*t), NtStatus::Pending);
    }
    // 5000 clock units pass with no completion, so an unanswered transfer never times out by
    // itself.
    f.clock.advance(5000);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(f.headset.pendingControlTransfers(), 2u);
    EXPECT_EQ(f.headset.rate(0x82), 48000u) << "an unanswered SET_CUR has no effect";

    // Cancelling completes the transfer before cancelControl returns, with status Cancelled, and
    // the completion runs at Dispatch level.
    f.headset.cancelControl(a);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(seen, NtStatus::Cancelled);
    EXPECT_EQ(level, kernel::ExecutionLevel::Dispatch);
    f.headset.cancelControl(a);
    EXPECT_EQ(completions, 1) << "a second cancel finds nothing";
    // Unplugging completes the other one.
    f.headset.unplug();
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(seen, NtStatus::DeviceNotConnected);
    EXPECT_EQ(f.headset.pendingControlTransfers(), 0u);
    // The log saw both requests arrive.
    const auto log = f.headset.controlLog();
    ASSERT_EQ(log.size(), 2u);
    // The log records each request as it arrives, so the first entry keeps the Pending status and
    // the data that was sent.
    EXPECT_EQ(log[0].status, NtStatus::Pending);
    EXPECT_EQ(log[0].data, rateBytes(44100));
}

} // namespace
} // namespace headset::softheadset::testing
