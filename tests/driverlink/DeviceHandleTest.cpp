// Handles on the host's filter sockets: synchronous and overlapped requests,
// cancel, close, a host that goes away, and events handed to the host.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

#include "FakeHost.h"
#include "platform/AutoResetEvent.h"
#include "platform/DeviceHandle.h"
#include "platform/IoRequest.h"
#include "protocol/ControlCodes.h"
#include "protocol/HostWire.h"

using namespace headset;

namespace {

using driverlink_test::FakeHost;
using driverlink_test::HostReply;
using driverlink_test::HostRequest;
using platform::AutoResetEvent;
using platform::DeviceHandle;
using platform::IoMode;
using platform::IoRequest;
using protocol::NtStatus;
using namespace std::chrono_literals;

// The path that discovery yields for the published headset: the device part, followed by the
// xmosctl filter.
std::string controlPath() {
    return std::string("\\\\?\\USB#VID_3A7E&PID_4B03#0001#") + driverlink_test::kAudioCategory + "\\xmosctl";
}

// Answers word 0 + 1 in word 0, fails word 0 == 99, parks word 0 == 5.
HostReply echoHandler(const HostRequest& r) {
    if (r.word(0) == 99) return HostReply::fail(NtStatus::InvalidDeviceRequest);
    if (r.word(0) == 5) return HostReply::park();
    // The reply is written low byte first, so 41 in word 0 comes back as 42 in out[0].
    const uint32_t v = r.word(0) + 1;
    return HostReply::ok({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

class DeviceHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.publish(driverlink_test::headsetDevice());
        host.setHandler(echoHandler);
    }
    // Starts a LINK request that the host parks, and waits until it holds it.
    ::testing::AssertionResult parkRequest(DeviceHandle& handle, IoRequest& parked) {
        // Pending only says that nobody has answered yet; the host's parked count is what shows
        // the request arrived.
        if (handle.start(parked, protocol::IOCTL_ASIO_LINK, in, sizeof in, out, sizeof out) != NtStatus::Pending)
            return ::testing::AssertionFailure() << "the request did not go out";
        if (!driverlink_test::waitUntil([&] { return host.parkedCount() == 1; }))
            return ::testing::AssertionFailure() << "the host never parked it";
        return ::testing::AssertionSuccess();
    }
    FakeHost host;
    // 5 is the value echoHandler parks, so every request made with this buffer is held.
    uint8_t in[16] = {5};
    uint8_t out[16] = {};
};

TEST_F(DeviceHandleTest, OpenFailsForUnknownDevicesAndFilters) {
    struct Case {
        std::string path;
        NtStatus why;
    };
    // device keeps its trailing backslash, so each case changes only the filter name.
    const std::string device = controlPath().substr(0, controlPath().rfind('\\') + 1);
    // '..', a slash, an empty filter and a bare filter name each give ObjectNameNotFound, just
    // like an unknown device or filter.
    const Case cases[] = {
        {"\\\\?\\USB#VID_0000&PID_0000#9#{x}\\xmosctl", NtStatus::ObjectNameNotFound},
        {device + "nosuchfilter", NtStatus::ObjectNameNotFound},
        {device + "..", NtStatus::ObjectNameNotFound},
        {device + "a/b", NtStatus::ObjectNameNotFound},
        {device, NtStatus::ObjectNameNotFound},
        {"xmosctl", NtStatus::ObjectNameNotFound},
    };
    for (const Case& c : cases) {
        // Starts at Success, so the check shows that open itself wrote the reason.
        NtStatus why = NtStatus::Success;
        EXPECT_EQ(DeviceHandle::open(c.path, IoMode::Synchronous, &why), nullptr) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
    }
}

TEST_F(DeviceHandleTest, DevicePartMatchesIgnoringCase) {
    std::string path = controlPath();
    // Only the device part changes here, because the filter name is already lowercase.
    for (char& c : path) c = static_cast<char>(tolower(c));
    EXPECT_NE(DeviceHandle::open(path, IoMode::Synchronous), nullptr);
}

TEST_F(DeviceHandleTest, SynchronousRequestReturnsStatusAndOutput) {
    auto handle = DeviceHandle::open(controlPath(), IoMode::Synchronous);
    ASSERT_NE(handle, nullptr);
    uint8_t in[16] = {41};
    uint8_t out[8] = {};
    EXPECT_EQ(handle->control(protocol::IOCTL_CONTROL, in, sizeof in, out, sizeof out), NtStatus::Success);
    EXPECT_EQ(out[0], 42);
    in[0] = 99;
    EXPECT_EQ(handle->control(protocol::IOCTL_CONTROL, in, sizeof in, out, sizeof out), NtStatus::InvalidDeviceRequest);
    const auto seen = host.requests();
    // The failing request reaches the host too. outputLength is the caller's 8 bytes, not the 4
    // that the handler writes.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].controlCode, protocol::IOCTL_CONTROL);
    EXPECT_EQ(seen[0].input.size(), 16u);
    EXPECT_EQ(seen[0].outputLength, 8u);
}

TEST_F(DeviceHandleTest, BadBuffersFailWithoutBeingSent) {
    auto handle = DeviceHandle::open(controlPath(), IoMode::Synchronous);
    ASSERT_NE(handle, nullptr);
    uint8_t out[4];
    // A null input with a length, a null output with a length, and a 70000-byte output are each
    // refused before anything is sent.
    EXPECT_EQ(handle->control(protocol::IOCTL_CONTROL, nullptr, 16, out, 4), NtStatus::InvalidParameter);
    EXPECT_EQ(handle->control(protocol::IOCTL_CONTROL, out, 4, nullptr, 4), NtStatus::InvalidParameter);
    EXPECT_EQ(handle->control(protocol::IOCTL_CONTROL, out, 4, out, 70000), NtStatus::InvalidParameter);
    EXPECT_TRUE(host.requests().empty());
}

TEST_F(DeviceHandleTest, OverlappedRequestFinishesThroughItsEventAndCancelEndsIt) {
    auto handle = DeviceHandle::open(controlPath(), IoMode::Overlapped);
    ASSERT_NE(handle, nullptr);
    AutoResetEvent done;
    IoRequest parked(&done);
    uint8_t in[16] = {5};
    uint8_t out[16] = {};
    ASSERT_EQ(handle->start(parked, protocol::IOCTL_ASIO_LINK, in, sizeof in, out, sizeof out), NtStatus::Pending);
    EXPECT_EQ(parked.status(), NtStatus::Pending);
    ASSERT_TRUE(driverlink_test::waitUntil([&] { return host.parkedCount() == 1; }));

    // Other requests on the same handle overtake the parked one.
    uint8_t quick[16] = {7};
    // A quick request on the same handle is answered (7 comes back as 8) while the parked one
    // still waits.
    EXPECT_EQ(handle->control(protocol::IOCTL_CONTROL, quick, sizeof quick, out, 4), NtStatus::Success);
    EXPECT_EQ(out[0], 8);
    EXPECT_TRUE(parked.inFlight());
    EXPECT_FALSE(done.tryWait());

    // cancel returns true only while the request is in flight. The host receives the cancel, and
    // the completion arrives through the event as Cancelled.
    EXPECT_TRUE(handle->cancel(parked));
    EXPECT_TRUE(done.waitFor(2s));
    EXPECT_EQ(parked.wait(), NtStatus::Cancelled);
    EXPECT_EQ(host.cancelsReceived(), 1);
    EXPECT_FALSE(handle->cancel(parked)); // no longer in flight
}

TEST_F(DeviceHandleTest, CloseFinishesRequestsInFlightAsCancelledAndLaterRequestsFail) {
    auto handle = DeviceHandle::open(controlPath(), IoMode::Overlapped);
    ASSERT_NE(handle, nullptr);
    IoRequest parked;
    ASSERT_TRUE(parkRequest(*handle, parked));
    // close succeeds once; a second call returns false.
    EXPECT_TRUE(handle->close());
    EXPECT_FALSE(handle->close());
    EXPECT_FALSE(handle->isOpen());
    EXPECT_EQ(parked.wait(), NtStatus::Cancelled);
    // The host saw the connection end and dropped what it held.
    EXPECT_TRUE(driverlink_test::waitUntil([&] { return host.parkedCount() == 0 && host.connectionCount() == 0; }));
    // After close, requests fail with InvalidHandle, whereas a device that has gone away gives
    // NoSuchDevice instead.
    EXPECT_EQ(handle->control(protocol::IOCTL_CONTROL, in, sizeof in, out, 4), NtStatus::InvalidHandle);
}

TEST_F(DeviceHandleTest, HostGoingAwayCancelsWaitersAndFailsNewRequests) {
    auto handle = DeviceHandle::open(controlPath(), IoMode::Overlapped);
    ASSERT_NE(handle, nullptr);
    IoRequest parked;
    ASSERT_TRUE(parkRequest(*handle, parked));
    host.unpublish("headset0");
    EXPECT_EQ(parked.wait(), NtStatus::Cancelled);
    EXPECT_TRUE(handle->isOpen()); // still ours to close
    // The device has gone, so the open handle answers NoSuchDevice and the path no longer opens.
    EXPECT_EQ(handle->control(protocol::IOCTL_CONTROL, in, sizeof in, out, 4), NtStatus::NoSuchDevice);
    EXPECT_EQ(DeviceHandle::open(controlPath(), IoMode::Overlapped), nullptr);
}

TEST_F(DeviceHandleTest, APostedRequestGoesOutInOrderAndWaitsForNothing) {
    auto handle = DeviceHandle::open(controlPath(), IoMode::Overlapped);
    ASSERT_NE(handle, nullptr);
    uint8_t posted[16] = {7};
    // post reports Success once the request is sent; there is no output buffer to fill.
    EXPECT_EQ(handle->post(protocol::IOCTL_ASIO_LINK, posted, sizeof posted), NtStatus::Success);
    // This host answers the posted request anyway, as a host that predates
    // the flag does: the answer is dropped, and the next request still gets
    // its own.
    uint8_t in[16] = {41};
    uint8_t out[8] = {};
    EXPECT_EQ(handle->control(protocol::IOCTL_CONTROL, in, sizeof in, out, sizeof out), NtStatus::Success);
    EXPECT_EQ(out[0], 42);
    const auto seen = host.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].word(0), 7u) << "sent before the request after it";
    // The posted request carries kRequestNoCompletion and asks for no output, while the request
    // after it carries no flags.
    EXPECT_EQ(seen[0].flags, protocol::host::kRequestNoCompletion);
    EXPECT_EQ(seen[0].outputLength, 0u);
    EXPECT_EQ(seen[1].flags, 0u);

    EXPECT_EQ(handle->post(protocol::IOCTL_ASIO_LINK, nullptr, 16), NtStatus::InvalidParameter);
    EXPECT_EQ(host.requests().size(), 2u) << "a bad buffer is not sent";
    host.unpublish("headset0");
    // The handle learns of the removal only later, so the test retries until a request fails with
    // NoSuchDevice before it posts again.
    EXPECT_TRUE(driverlink_test::waitUntil(
        [&] { return handle->control(protocol::IOCTL_CONTROL, in, sizeof in, out, 4) == NtStatus::NoSuchDevice; }));
    EXPECT_EQ(handle->post(protocol::IOCTL_ASIO_LINK, posted, sizeof posted), NtStatus::NoSuchDevice);
    handle->close();
    // After close, post fails with InvalidHandle, as control does.
    EXPECT_EQ(handle->post(protocol::IOCTL_ASIO_LINK, posted, sizeof posted), NtStatus::InvalidHandle);
}

TEST_F(DeviceHandleTest, DestroyingARequestInFlightAbandonsIt) {
    auto handle = DeviceHandle::open(controlPath(), IoMode::Overlapped);
    ASSERT_NE(handle, nullptr);
    uint8_t in[16] = {5};
    // The 0xEE fill shows whether anything is ever written into this buffer.
    std::vector<uint8_t> out(16, 0xEE);
    {
        IoRequest parked;
        ASSERT_EQ(handle->start(parked, protocol::IOCTL_ASIO_LINK, in, sizeof in, out.data(), 16), NtStatus::Pending);
        ASSERT_TRUE(driverlink_test::waitUntil([&] { return host.parkedCount() == 1; }));
    }
    // The host is asked to cancel; its completion lands nowhere.
    ASSERT_TRUE(driverlink_test::waitUntil([&] { return host.parkedCount() == 0; }));
    // Destroying the request at the end of the scope sent exactly one cancel to the host.
    EXPECT_EQ(host.cancelsReceived(), 1);
    uint8_t quick[16] = {1};
    uint8_t reply[4];
    // A later request on the same handle still succeeds, and the abandoned output keeps its 0xEE
    // fill.
    EXPECT_EQ(handle->control(protocol::IOCTL_CONTROL, quick, sizeof quick, reply, 4), NtStatus::Success);
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
}

TEST_F(DeviceHandleTest, EventTravelsWithTheRequestAndTheHostCanSignalIt) {
    auto handle = DeviceHandle::open(controlPath(), IoMode::Overlapped);
    ASSERT_NE(handle, nullptr);
    AutoResetEvent event;
    ASSERT_TRUE(event.valid());
    EXPECT_NE(event.handleValue(), 0u);
    uint8_t in[16] = {1};
    uint8_t out[20];
    ASSERT_EQ(handle->control(protocol::IOCTL_ASIO_LINK, in, sizeof in, out, sizeof out, &event), NtStatus::Success);
    const auto seen = host.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The event reaches the host as a descriptor passed along with the request. Writing an 8-byte
    // 1 to that descriptor signals the event on this side.
    ASSERT_GE(seen[0].passedFd, 0);
    const uint64_t one = 1;
    ASSERT_EQ(write(seen[0].passedFd, &one, sizeof one), 8);
    EXPECT_TRUE(event.waitFor(2s));
}

TEST_F(DeviceHandleTest, SynchronousHandleSerialisesRequestsFromSeveralThreads) {
    auto handle = DeviceHandle::open(controlPath(), IoMode::Synchronous);
    ASSERT_NE(handle, nullptr);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) {
                // Thread 3's last value is 100 + 90 + 29 = 219, so every reply up to 220 still
                // fits in one byte.
                uint8_t in[16] = {uint8_t(100 + t * 30 + i)}; // clear of the parking and failing values
                uint8_t out[4] = {};
                // A reply delivered to another thread's request would give a wrong out[0] and be
                // counted.
                if (handle->control(protocol::IOCTL_CONTROL, in, 16, out, 4) != NtStatus::Success ||
                    out[0] != uint8_t(in[0] + 1))
                    ++wrong;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(AutoResetEvent, SeveralSignalsWakeOneWaitAndTheWaitResetsIt) {
    AutoResetEvent e;
    EXPECT_FALSE(e.waitFor(1ms));
    // Two signals before the wait wake it only once; tryWait then finds the event reset.
    e.signal();
    e.signal();
    EXPECT_TRUE(e.waitFor(1s));
    EXPECT_FALSE(e.tryWait());
    std::thread signaller([&] {
        std::this_thread::sleep_for(5ms);
        e.signal();
    });
    EXPECT_TRUE(e.wait());
    signaller.join();
    AutoResetEvent other;
    // Each event has its own handle value.
    EXPECT_NE(other.handleValue(), e.handleValue());
}

} // namespace
