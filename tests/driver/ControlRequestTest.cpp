// IOCTL_CONTROL through the dispatch entry: accepted and refused values,
// the state queries, and short buffers.
#include "DriverFixture.h"
#include "protocol/ProductIds.h"

namespace headset::drivertest {
namespace {

using protocol::GetCommand;
using protocol::MixerState;
using protocol::SetCommand;

// Every test here starts with a "k3" headset plugged in and its device started, so each query
// starts from the defaults that start produces.
class ControlRequestTest : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        plugIn("k3");
    }
};

// After start the rate is 48000 Hz, the USB buffer setting is 5, the ASIO buffer is 128, the
// device is not stopped and no link is open.
TEST_F(ControlRequestTest, DeviceStateReportsIdentityAndDefaults) {
    const auto s = deviceState();
    EXPECT_EQ(s.vendorId, protocol::kMakerVendorId);
    EXPECT_EQ(s.productId, protocol::kProductK3);
    EXPECT_EQ(s.sampleRate, 48000u);
    EXPECT_EQ(s.usbBuffer, 5u);
    EXPECT_EQ(s.asioBuffer, 128u);
    EXPECT_EQ(s.stopped, 0u);
    EXPECT_EQ(s.linkState, 0u);
}

// Each selector writes only its own mixer word. A level of 151, or 0xFFFFFFFF, leaves the earlier
// 150 in place, yet the request still reports success.
TEST_F(ControlRequestTest, VolumeSelectorsLandInTheirOwnWordsAndBadLevelsChangeNothing) {
    struct Case {
        uint32_t selector, level;
        MixerState::Word word;
        uint32_t expected;
    } cases[] = {
        {5, 120, MixerState::Rec12Vol, 120}, // selector 5 is rec12vol, word 6
        {4, 150, MixerState::RecMainVol, 150},
        {4, 151, MixerState::RecMainVol, 150},        // above 150: ignored
        {4, 0xFFFFFFFF, MixerState::RecMainVol, 150}, // negative: ignored
        {1, 0, MixerState::Play12Vol, 0},
        {2, 33, MixerState::Play34Vol, 33},
        {3, 77, MixerState::PlayMainVol, 77},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set(SetCommand::SET_VOLUME, c.selector, c.level).status, NtStatus::Success);
        EXPECT_EQ(mixerState()[c.word], c.expected) << "selector " << c.selector << " level " << c.level;
    }
    // Selectors 0 and 6 lie outside 1–5. They succeed, but the whole mixer block must still match
    // the snapshot taken before them.
    const auto before = mixerState();
    EXPECT_EQ(set(SetCommand::SET_VOLUME, 6, 50).status, NtStatus::Success);
    EXPECT_EQ(set(SetCommand::SET_VOLUME, 0, 50).status, NtStatus::Success);
    EXPECT_EQ(mixerState().words, before.words);
}

// Switch values are stored as given, not clamped to 0 or 1. Each switch gets its own value
// (0x10000, 0x10001, …), so a word still holding an earlier switch's value would fail the check.
TEST_F(ControlRequestTest, EverySwitchIsStoredUnchangedInItsWord) {
    const struct {
        SetCommand command;
        MixerState::Word word;
    } switches[] = {
        {SetCommand::SET_MONITOR, MixerState::SwitchMonitor},
        {SetCommand::SET_DODGE, MixerState::SwitchDodge},
        {SetCommand::SET_PROCESS_MUSIC, MixerState::SwitchProcessMusic},
        {SetCommand::SET_CLOSE_MIC, MixerState::SwitchCloseMic},
        {SetCommand::SET_CLOSE_MUSIC, MixerState::SwitchCloseMusic},
        {SetCommand::SET_CLOSE_LIVE, MixerState::SwitchCloseLive},
        {SetCommand::SET_CLOSE_INREC, MixerState::SwitchCloseInrec},
        {SetCommand::SET_MIC_6DB, MixerState::SwitchMic6DB},
        {SetCommand::SET_LR_REVERSE, MixerState::SwitchLrReverse},
    };
    uint32_t value = 0x10000;
    for (const auto& s : switches) {
        EXPECT_EQ(set(s.command, value).status, NtStatus::Success);
        EXPECT_EQ(mixerState()[s.word], value);
        ++value;
    }
}

// 22050 is not a supported rate: the request succeeds but keeps 48000 and writes no "rate" value.
// 44100 is stored in the service key, sent to both endpoints and applied to the main filter.
TEST_F(ControlRequestTest, SampleRateAcceptsOnlyNewSupportedRates) {
    uint32_t stored = 0;
    EXPECT_EQ(set(SetCommand::SET_SAMPLE_RATE, 22050).status, NtStatus::Success);
    EXPECT_EQ(deviceState().sampleRate, 48000u);
    EXPECT_FALSE(storedDword("rate", stored));

    EXPECT_EQ(set(SetCommand::SET_SAMPLE_RATE, 44100).status, NtStatus::Success);
    EXPECT_EQ(deviceState().sampleRate, 44100u);
    ASSERT_TRUE(storedDword("rate", stored));
    EXPECT_EQ(stored, 44100u);
    EXPECT_EQ(headset_->rate(softheadset::layout::kMicrophoneEndpoint), 44100u);
    EXPECT_EQ(headset_->rate(softheadset::layout::kHeadphoneEndpoint), 44100u);
    EXPECT_EQ(device_->streaming.mainFilterRate(), 44100);
}

// A request for the rate already in effect must not write the registry, send a control transfer or
// restart the engines. The 96000 marker and the cleared control log would show any of these.
TEST_F(ControlRequestTest, RateChangeToTheCurrentRateDoesNothingAtAll) {
    storeDword("rate", 96000); // a marker: a write would replace it
    headset_->clearControlLog();
    const uint32_t starts = device_->streaming.engineStarts();
    EXPECT_EQ(set(SetCommand::SET_SAMPLE_RATE, 48000).status, NtStatus::Success);
    uint32_t stored = 0;
    ASSERT_TRUE(storedDword("rate", stored));
    EXPECT_EQ(stored, 96000u);
    EXPECT_TRUE(headset_->controlLog().empty());
    EXPECT_EQ(device_->streaming.engineStarts(), starts);
}

// A rate change restarts the engines once and drops the open link, so the old token's LINK_STOP is
// Unsuccessful. A fresh LINK_OPEN reports the new rate in its second word.
TEST_F(ControlRequestTest, RateChangeRestartsTheEnginesAndClosesALinkOfAnotherRate) {
    const uint32_t token = openLink();
    const uint32_t starts = device_->streaming.engineStarts();
    set(SetCommand::SET_SAMPLE_RATE, 96000);
    EXPECT_EQ(device_->streaming.engineStarts(), starts + 1);
    EXPECT_TRUE(device_->streaming.enginesRunning());
    EXPECT_EQ(deviceState().linkState, 0u);
    EXPECT_EQ(link(protocol::LinkCommand::LINK_STOP, token).status, NtStatus::Unsuccessful);
    // The next link runs at the new rate.
    Reply r = send(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0), protocol::kLinkOpenMinOutput);
    EXPECT_EQ(r.word(1), 96000u);
}

// The cases are refused when out of range (0 and 9 for the USB buffer, 100 for ASIO) or equal to
// the current setting, which is 5 or 128. Accepted values are written to the service key at once.
TEST_F(ControlRequestTest, BufferSettingsPersistAtOnceAndOnlyWhenValidAndNew) {
    struct Case {
        SetCommand command;
        const char* name;
        uint32_t value;
        bool accepted;
    } cases[] = {
        {SetCommand::SET_USB_BUFFER, "usbbuf", 0, false},
        {SetCommand::SET_USB_BUFFER, "usbbuf", 9, false},
        {SetCommand::SET_USB_BUFFER, "usbbuf", 5, false}, // unchanged
        {SetCommand::SET_USB_BUFFER, "usbbuf", 1, true},
        {SetCommand::SET_ASIO_BUFFER, "asiobuf", 100, false},
        {SetCommand::SET_ASIO_BUFFER, "asiobuf", 128, false},
        {SetCommand::SET_ASIO_BUFFER, "asiobuf", 512, true},
    };
    for (const auto& c : cases) {
        uint32_t before = 0;
        // hadValue is recorded because the key may not hold the value yet. A refused set must
        // neither create the value nor change it.
        const bool hadValue = storedDword(c.name, before);
        EXPECT_EQ(set(c.command, c.value).status, NtStatus::Success);
        uint32_t after = 0;
        const bool hasValue = storedDword(c.name, after);
        if (c.accepted) {
            EXPECT_TRUE(hasValue && after == c.value) << c.name << " " << c.value;
        } else {
            EXPECT_EQ(hasValue, hadValue) << c.name << " " << c.value;
            if (hasValue) {
                EXPECT_EQ(after, before);
            }
        }
    }
    // The device state ends with the two accepted values, 1 and 512.
    EXPECT_EQ(deviceState().usbBuffer, 1u);
    EXPECT_EQ(deviceState().asioBuffer, 512u);
}

// STOP_STREAMING takes no arguments. It sets the stopped word to 1 and halts the running engines.
TEST_F(ControlRequestTest, StopStreamingSetsTheStoppedFlagAndStopsTheEngines) {
    EXPECT_TRUE(device_->streaming.enginesRunning());
    set(SetCommand::STOP_STREAMING);
    EXPECT_EQ(deviceState().stopped, 1u);
    EXPECT_FALSE(device_->streaming.enginesRunning());
}

// Family 99, GET 'Z' and SET 'Z' are all answered with success. The output is prefilled with 0xA5
// so that any byte written would show.
TEST_F(ControlRequestTest, UnknownFamiliesAndSubCommandsSucceedAndWriteNothing) {
    for (auto request : {protocol::makeControlRequest(static_cast<protocol::ControlFamily>(99), '3'),
                         protocol::makeControlRequest(protocol::ControlFamily::CONTROL_GET, 'Z'),
                         protocol::makeControlRequest(protocol::ControlFamily::CONTROL_SET, 'Z', 1, 1)}) {
        std::vector<uint8_t> out(128, 0xA5);
        kernel::IoRequest io(protocol::IOCTL_CONTROL, request.data(), request.size(), out.data(), out.size());
        EXPECT_EQ(driver_->deviceControl(*device_, io), NtStatus::Success);
        EXPECT_EQ(out, std::vector<uint8_t>(128, 0xA5));
    }
}

// Two reads must be byte-identical, word 0 must be non-zero, and words 11 to 31 must stay zero.
TEST_F(ControlRequestTest, IdentityBlockIsElevenFixedWords) {
    Reply a = get(GetCommand::GET_IDENTITY_BLOCK);
    Reply b = get(GetCommand::GET_IDENTITY_BLOCK);
    EXPECT_EQ(a.status, NtStatus::Success);
    EXPECT_EQ(a.output, b.output);
    EXPECT_NE(a.word(0), 0u);
    for (size_t i = 11; i < 32; ++i) EXPECT_EQ(a.word(i), 0u);
}

// Byte 8 picks the transfer kind and byte 12 the request. A success returns the first four bytes
// of the headset's reply. A stall fails with word 0 left at zero. Kind 0x09, neither class nor
// vendor, is InvalidParameter.
TEST_F(ControlRequestTest, VendorReadReturnsTheFirstFourBytesOrTheFailure) {
    auto request = protocol::makeSet(SetCommand::VENDOR_READ);
    request[8] = 0x17;  // vendor, device
    request[12] = 0x3F; // the headset's firmware information block
    Reply ok = send(protocol::IOCTL_CONTROL, request, 128);
    EXPECT_EQ(ok.status, NtStatus::Success);
    EXPECT_EQ(std::string(ok.output.begin(), ok.output.begin() + 4), "HSFW");

    request[12] = 0x40; // a request the headset stalls
    Reply stalled = send(protocol::IOCTL_CONTROL, request, 128);
    EXPECT_NE(stalled.status, NtStatus::Success);
    EXPECT_EQ(stalled.word(0), 0u);

    request[12] = 0x3F;
    request[8] = 0x09; // not a class or vendor transfer
    EXPECT_EQ(send(protocol::IOCTL_CONTROL, request, 128).status, NtStatus::InvalidParameter);
}

// Short input or output buffers are refused and nothing past the caller's
// length is touched.
TEST_F(ControlRequestTest, ShortBuffersAreRefusedWithoutTouchingMemory) {
    using protocol::ChannelCommand;
    using protocol::LinkCommand;
    // An open link with data waiting, so a read that went ahead would show.
    const uint32_t token = openLink();
    // A LINK_READ that went ahead despite its short buffer would drain these 480 queued bytes, and
    // the captureFill check at the end would catch it.
    const std::vector<uint8_t> waiting(480, 7);
    ASSERT_TRUE(device_->link.appendCapture(waiting.data(), waiting.size()));
    struct Case {
        const char* what;
        uint32_t code;
        std::vector<uint8_t> input;
        size_t inputLength;
        size_t outputLength;
    } cases[] = {
        {"control in 23", protocol::IOCTL_CONTROL, protocol::makeGet(GetCommand::GET_MIXER_STATE), 23, 128},
        {"control out 55", protocol::IOCTL_CONTROL, protocol::makeGet(GetCommand::GET_MIXER_STATE), 128, 55},
        {"set out 0", protocol::IOCTL_CONTROL, protocol::makeSet(SetCommand::SET_MONITOR, 1), 128, 0},
        {"link in 15", protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0), 15, 20},
        {"open out 19", protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0), 16, 19},
        {"read out 4 + 10583", protocol::IOCTL_ASIO_LINK, protocol::makeLinkCommand(LinkCommand::LINK_READ, token), 16,
         protocol::kLinkReadMinOutput - 1},
        {"channel in 3", protocol::IOCTL_DEVICE_CHANNEL, protocol::makeChannelCommand(ChannelCommand::CHANNEL_GET_MATRIX), 3, 1296},
        {"get matrix out 1295", protocol::IOCTL_DEVICE_CHANNEL, protocol::makeChannelCommand(ChannelCommand::CHANNEL_GET_MATRIX), 4, 1295},
        {"set matrix in 1299", protocol::IOCTL_DEVICE_CHANNEL, protocol::makeSetMatrix({}), 1299, 0},
        {"raw in 95", protocol::IOCTL_DEVICE_CHANNEL, protocol::makeRawControl({}), 95, 64},
        {"int read out 63", protocol::IOCTL_DEVICE_CHANNEL, protocol::makeChannelCommand(ChannelCommand::CHANNEL_INT_READ), 4, 63},
        {"pipes out 3", protocol::IOCTL_DEVICE_CHANNEL, protocol::makeChannelCommand(ChannelCommand::CHANNEL_PIPES_PRESENT), 4, 3},
    };
    // Inputs get 64 spare zero bytes and outputs 64 spare bytes of 0xA5 beyond the stated lengths.
    // Any access past those lengths stays inside the vectors, and any write shows in the 0xA5
    // comparison.
    for (auto& c : cases) {
        std::vector<uint8_t> in = c.input;
        in.resize(std::max(in.size(), c.inputLength) + 64, 0);
        std::vector<uint8_t> out(c.outputLength + 64, 0xA5);
        const auto before = mixerState();
        // The lengths passed are the case's own, not the vector sizes.
        kernel::IoRequest io(c.code, in.data(), c.inputLength, out.data(), c.outputLength);
        EXPECT_EQ(driver_->deviceControl(*device_, io), NtStatus::BufferTooSmall) << c.what;
        EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xA5)) << c.what;
        EXPECT_EQ(mixerState().words, before.words) << c.what;
    }
    // After every refused request the link must still be open with all 480 bytes queued.
    EXPECT_EQ(deviceState().linkState, 1u);
    EXPECT_EQ(device_->link.captureFill(), waiting.size());
}

// 0x2F0003 is none of the headset codes. With no class dispatch set it is InvalidDeviceRequest,
// and once a handler is installed the same code reaches it.
TEST_F(ControlRequestTest, OtherCodesGoToTheClassDispatch) {
    std::vector<uint8_t> in(16), out(16);
    kernel::IoRequest io(0x2F0003, in.data(), in.size(), out.data(), out.size());
    EXPECT_EQ(driver_->deviceControl(*device_, io), NtStatus::InvalidDeviceRequest);
    driver_->setClassDispatch([](driver::DeviceContext&, kernel::IoRequest&) { return NtStatus::Success; });
    kernel::IoRequest again(0x2F0003, in.data(), in.size(), out.data(), out.size());
    EXPECT_EQ(driver_->deviceControl(*device_, again), NtStatus::Success);
}

} // namespace
} // namespace headset::drivertest
