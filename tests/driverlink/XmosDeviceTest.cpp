// The device client: open and close, result codes, the raw control request,
// and a close that races requests from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FakeHost.h"
#include "driverlink/XmosDevice.h"
#include "protocol/ControlCodes.h"
#include "protocol/RequestLayouts.h"

using namespace headset;

namespace {

using driverlink::XmosDevice;
using driverlink_test::FakeHost;
using driverlink_test::HostReply;
using driverlink_test::HostRequest;
using protocol::NtStatus;

// Each test starts with the default headset device published on the fake host. The handler answers
// every request with the two bytes 0x11 0x22, or with NtStatus::Unsuccessful while failNext is
// set.
class XmosDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.publish(driverlink_test::headsetDevice());
        // The racing test sends requests from a second thread, so the flag this handler reads is
        // an atomic that the test body can flip between calls.
        host.setHandler([this](const HostRequest&) { return failNext ? HostReply::fail(NtStatus::Unsuccessful) : HostReply::ok({0x11, 0x22}); });
    }
    FakeHost host;
    std::atomic<bool> failNext{false};
};

TEST_F(XmosDeviceTest, ResultCodesPerOperation) {
    XmosDevice device;
    std::vector<uint8_t> request = protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE);
    uint8_t response[128];
    uint8_t data[256] = {};
    struct Outcome {
        int control, deviceRequest, raw;
    };
    // One request of each kind, always in the same order, so host.requests() lists them per round
    // as control, device channel, raw.
    auto run = [&] {
        return Outcome{device.controlRequest(request.data(), 128, response, 128),
                       device.deviceRequest(request.data(), 128, response, 128),
                       device.rawControlTransfer(0x1B, 1, 0x100, 0, 3, data, 1)};
    };
    // Before open every call returns -1, and no request reaches the host.
    Outcome closed = run();
    EXPECT_EQ(closed.control, -1);
    EXPECT_EQ(closed.deviceRequest, -1);
    EXPECT_EQ(closed.raw, -1);
    EXPECT_TRUE(host.requests().empty()); // nothing reaches the driver without a handle

    ASSERT_TRUE(device.open());
    Outcome ok = run();
    // On success controlRequest returns 1 while deviceRequest and rawControlTransfer return 0, so
    // each needs its own success check.
    EXPECT_EQ(ok.control, 1);
    EXPECT_EQ(ok.deviceRequest, 0);
    EXPECT_EQ(ok.raw, 0);

    // From here the handler fails every request, and each call reports -2, which keeps a driver
    // failure apart from -1 for no handle.
    failNext = true;
    Outcome failed = run();
    EXPECT_EQ(failed.control, -2);
    EXPECT_EQ(failed.deviceRequest, -2);
    EXPECT_EQ(failed.raw, -2);

    const auto seen = host.requests();
    // Six requests in all: three from the successful round and three from the failing round, with
    // none from the closed round. Only the first round's codes are checked: control goes to
    // IOCTL_CONTROL, and the other two both go to the device channel.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].controlCode, protocol::IOCTL_CONTROL);
    EXPECT_EQ(seen[1].controlCode, protocol::IOCTL_DEVICE_CHANNEL);
    EXPECT_EQ(seen[2].controlCode, protocol::IOCTL_DEVICE_CHANNEL);
}

TEST_F(XmosDeviceTest, OpenCloseAndOpenTwiceKeepsOneHandle) {
    XmosDevice device;
    EXPECT_FALSE(device.isOpen());
    // Closing a device that was never opened returns 0; closing an open one returns non-zero, as
    // checked below.
    EXPECT_EQ(device.close(), 0);
    ASSERT_TRUE(device.open());
    // A second open on an open device succeeds, and the connection count below stays at one.
    ASSERT_TRUE(device.open());
    EXPECT_TRUE(device.isOpen());
    // The count is polled through waitUntil rather than read once, so it need not change the
    // moment open or close returns.
    EXPECT_TRUE(driverlink_test::waitUntil([&] { return host.connectionCount() == 1; }));
    EXPECT_NE(device.close(), 0);
    EXPECT_FALSE(device.isOpen());
    EXPECT_TRUE(driverlink_test::waitUntil([&] { return host.connectionCount() == 0; }));
}

TEST_F(XmosDeviceTest, OpenFailsWithoutTheDriversDeviceOrItsControlFilter) {
    XmosDevice device;
    // headset0 is the name the default device is published under; once it is removed, open finds
    // no device.
    host.unpublish("headset0");
    EXPECT_FALSE(device.open());
    EXPECT_FALSE(device.isOpen());
    // A device that lists only the "headset" filter still cannot be opened, so open needs the
    // control filter as well as the device.
    auto noFilter = driverlink_test::headsetDevice("headset1");
    noFilter.filters = {"headset"};
    host.publish(noFilter);
    EXPECT_FALSE(device.open());
}

TEST_F(XmosDeviceTest, RawControlTransferLayoutAndAnswerInTheCallersBuffer) {
    XmosDevice device;
    ASSERT_TRUE(device.open());
    uint8_t data[256];
    for (int i = 0; i < 256; ++i) data[i] = uint8_t(i);
    // The request is 256 bytes in and 256 out whatever the length argument is. It holds eight
    // 32-bit words: 26, the five numeric arguments in order, then 1 and 0. Bytes 32 to 95 hold the
    // first 64 bytes of the caller's data, and the rest are zeros.
    ASSERT_EQ(device.rawControlTransfer(0x1B, 0x81, 0x0201, 0x0300, 2, data, 0x101), 0);
    const HostRequest r = host.requests().at(0);
    ASSERT_EQ(r.input.size(), 256u);
    EXPECT_EQ(r.outputLength, 256u);
    const uint32_t words[] = {26, 0x1B, 0x81, 0x0201, 0x0300, 2, 1, 0};
    for (size_t i = 0; i < std::size(words); ++i) EXPECT_EQ(r.word(i), words[i]) << "word " << i;
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(r.input[32 + i], uint8_t(i));
    for (size_t i = 96; i < 256; ++i) EXPECT_EQ(r.input[i], 0);
    // data[2] held 2 before the call and must be 0 after it, so the bytes after the two-byte
    // answer are overwritten too.
    EXPECT_EQ(data[0], 0x11); // the answer lands at the start of the caller's buffer
    EXPECT_EQ(data[1], 0x22);
    EXPECT_EQ(data[2], 0);
    // A null data buffer on an open device gives -2, the same code as a driver failure.
    EXPECT_EQ(device.rawControlTransfer(0x1B, 0x81, 0, 0, 2, nullptr, 1), -2);
}

TEST_F(XmosDeviceTest, CloseFromOneThreadWhileAnotherSendsRequests) {
    XmosDevice device;
    ASSERT_TRUE(device.open());
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0}, ok{0}, notOpen{0};
    // This thread sends requests until stopped and counts each result; only 1 (sent) and -1 (not
    // open) are acceptable.
    std::thread ui([&] {
        std::vector<uint8_t> request = protocol::makeGet(protocol::GetCommand::GET_MIXER_STATE);
        uint8_t response[128];
        while (!stop) {
            const int r = device.controlRequest(request.data(), 128, response, 128);
            if (r == 1)
                ++ok;
            else if (r == -1)
                ++notOpen;
            else
                ++unexpected; // a request must never see a half-closed handle
        }
    });
    // Waiting for more than 20 successes makes sure the thread is already sending before the
    // closes start.
    ASSERT_TRUE(driverlink_test::waitUntil([&] { return ok > 20; }));
    // Twenty close and reopen cycles, each leaving the handle closed for about a millisecond, so
    // requests arrive while closed, while reopening and while open.
    for (int i = 0; i < 20; ++i) {
        device.close();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(device.open());
    }
    device.close();
    // After the last close the thread must see not-open at least once before it is stopped.
    ASSERT_TRUE(driverlink_test::waitUntil([&] { return notOpen > 0; }));
    stop = true;
    ui.join();
    EXPECT_EQ(unexpected.load(), 0);
}

} // namespace
