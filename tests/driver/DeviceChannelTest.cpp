// IOCTL_DEVICE_CHANNEL: raw control transfers to the headset, the routing
// matrix, and the interrupt pipes that are never configured.
#include <chrono>

#include "DriverFixture.h"
#include "kernel/ExecutionLevel.h"

namespace headset::drivertest {
namespace {

using protocol::ChannelCommand;
using protocol::RawControlTransfer;

// Every test here starts with a "k2" headset plugged in and started.
class DeviceChannelTest : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        plugIn("k2");
    }
    // channel sends a bare command. raw wraps a RawControlTransfer and gives it 64 bytes of output
    // room by default.
    Reply channel(ChannelCommand c, size_t outputSize) {
        return send(protocol::IOCTL_DEVICE_CHANNEL, protocol::makeChannelCommand(c), outputSize);
    }
    Reply raw(const RawControlTransfer& t, size_t outputSize = 64) {
        return send(protocol::IOCTL_DEVICE_CHANNEL, protocol::makeRawControl(t), outputSize);
    }
    // This reads the microphone endpoint's current rate, which arrives as three little-endian
    // bytes as the next tests show.
    static RawControlTransfer getSampleRate() {
        RawControlTransfer t;
        t.function = 0x1C; // class, endpoint
        t.request = 0x81;  // GET_CUR
        t.value = 0x0100;
        t.index = softheadset::layout::kMicrophoneEndpoint;
        t.length = 3;
        t.deviceToHost = true;
        return t;
    }
};

// No interrupt pipe exists, so read and write fail with InsufficientResources and PIPES_PRESENT
// reports 0. Commands 23 and 24 succeed doing nothing, while 0 and 29 are Unsuccessful.
TEST_F(DeviceChannelTest, InterruptPipesAreNeverThere) {
    EXPECT_EQ(channel(ChannelCommand::CHANNEL_INT_READ, 64).status, NtStatus::InsufficientResources);
    EXPECT_EQ(channel(ChannelCommand::CHANNEL_INT_WRITE, 8).status, NtStatus::InsufficientResources);
    Reply present = channel(ChannelCommand::CHANNEL_PIPES_PRESENT, 4);
    EXPECT_EQ(present.status, NtStatus::Success);
    EXPECT_EQ(present.word(0), 0u);
    EXPECT_EQ(channel(ChannelCommand::CHANNEL_NOP_23, 0).status, NtStatus::Success);
    EXPECT_EQ(channel(ChannelCommand::CHANNEL_NOP_24, 0).status, NtStatus::Success);
    EXPECT_EQ(channel(static_cast<ChannelCommand>(29), 0).status, NtStatus::Unsuccessful);
    EXPECT_EQ(channel(static_cast<ChannelCommand>(0), 0).status, NtStatus::Unsuccessful);
}

// The all-ones entry must come back unchanged. 1296 is the output size that GET_MATRIX needs; 1295
// is refused in the short-buffer test.
TEST_F(DeviceChannelTest, MatrixRoundTrips) {
    protocol::RoutingMatrix m;
    m.at(12, 6) = 1;
    m.at(0, 17) = 0xFFFFFFFF;
    EXPECT_EQ(send(protocol::IOCTL_DEVICE_CHANNEL, protocol::makeSetMatrix(m), 0).status, NtStatus::Success);
    Reply r = channel(ChannelCommand::CHANNEL_GET_MATRIX, 1296);
    ASSERT_EQ(r.status, NtStatus::Success);
    protocol::RoutingMatrix back;
    ASSERT_TRUE(back.decode(protocol::WireReader(r.output.data(), r.output.size()), 0));
    EXPECT_EQ(back, m);
}

// 48000 is 0x00BB80, rebuilt from bytes 0–2. Byte 3 of the zeroed output stays 0 because only
// three bytes arrive.
TEST_F(DeviceChannelTest, RawDeviceToHostTransferReturnsTheBytesReceived) {
    Reply r = raw(getSampleRate());
    ASSERT_EQ(r.status, NtStatus::Success);
    EXPECT_EQ(r.output[0] | (r.output[1] << 8) | (r.output[2] << 16), 48000);
    EXPECT_EQ(r.output[3], 0);
}

// The data bytes 0x18, 0xFC form 0xFC18, which read as signed 16 bits is -1000. The headset's
// channel-1 volume must hold that value.
TEST_F(DeviceChannelTest, RawHostToDeviceTransferCarriesItsDataStage) {
    RawControlTransfer t;
    t.function = 0x1B; // class, interface: the volume control of feature unit 2
    t.request = 0x01;  // SET_CUR
    t.value = 0x0201;
    t.index = 0x0200;
    t.length = 2;
    t.data[0] = 0x18;
    t.data[1] = 0xFC; // -1000
    EXPECT_EQ(raw(t, 0).status, NtStatus::Success);
    EXPECT_EQ(headset_->volume(1), -1000);
}

// The refused cases are a 65-byte length, function 0x0B, two bytes of room for a three-byte read,
// a request the headset stalls, and any call made at Dispatch level.
TEST_F(DeviceChannelTest, RawTransfersThatCannotBeSentAreRefused) {
    RawControlTransfer tooLong = getSampleRate();
    tooLong.length = 65;
    EXPECT_EQ(raw(tooLong).status, NtStatus::InvalidParameter);

    RawControlTransfer badFunction = getSampleRate();
    badFunction.function = 0x0B;
    EXPECT_EQ(raw(badFunction).status, NtStatus::InvalidParameter);

    RawControlTransfer needsRoom = getSampleRate();
    EXPECT_EQ(raw(needsRoom, 2).status, NtStatus::BufferTooSmall);

    RawControlTransfer stalled = getSampleRate();
    stalled.request = 0x7E;
    EXPECT_NE(raw(stalled).status, NtStatus::Success);

    // The level stays raised for the rest of the scope, so only the last call runs at Dispatch.
    kernel::ScopedExecutionLevel raised(kernel::ExecutionLevel::Dispatch);
    EXPECT_EQ(raw(getSampleRate()).status, NtStatus::AccessDenied);
}

// With the headset silent, the request ends Cancelled after at least 4.9 s of wall time, and no
// transfer is left pending at the headset.
TEST_F(DeviceChannelTest, AHeadsetThatNeverAnswersIsCancelledAfterFiveSeconds) {
    headset_->setAnswersControlTransfers(false);
    const auto start = std::chrono::steady_clock::now();
    Reply r = raw(getSampleRate());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, NtStatus::Cancelled);
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_EQ(headset_->pendingControlTransfers(), 0u);
}

} // namespace
} // namespace headset::drivertest
