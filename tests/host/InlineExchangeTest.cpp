// The host's real-time path in process: the link's exchange commands go from
// the received datagram through the driver to the completion sent back
// without an allocation on the dispatching thread, for as long as the
// application streams.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "RealHostProcess.h"
#include "core/Driver.h"
#include "headset/FrameClock.h"
#include "headset/HeadsetModel.h"
#include "host/Connection.h"
#include "host/HostMessage.h"
#include "host/PluggedDevice.h"
#include "kernel/Registry.h"
#include "posix/UniqueFd.h"
#include "protocol/ControlCodes.h"
#include "protocol/HostWire.h"
#include "protocol/RequestLayouts.h"

namespace headset::hosttest {
namespace {

using protocol::NtStatus;
using protocol::host::CompletionHeader;
using testsupport::AllocationCounter;

// The registry path the driver is created under in a hive kept inside the temporary folder.
constexpr const char* kServiceKey =
    "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\brimvolta-velorcn-service";

// Wraps a link payload as a device-control datagram on IOCTL_ASIO_LINK. The id is what the
// completion echoes back.
std::vector<uint8_t> datagram(uint64_t id, const std::vector<uint8_t>& input, uint32_t outputLength) {
    return protocol::host::deviceControlDatagram(id, protocol::IOCTL_ASIO_LINK, input, outputLength);
}

// Runs the real driver and a plugged "k3" device in process, with no host process. The clock is
// stepped by hand. The connection owns one end of a socketpair, and the test reads completions
// from the other end, peer_.
class InlineExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        hive_ = std::make_unique<kernel::RegistryHive>(folder_.path());
        driver_ = std::make_unique<driver::Driver>(*hive_, kServiceKey);
        device_ = std::make_shared<host::PluggedDevice>(*driver_, *softheadset::findHeadsetModel("k3"), clock_, nullptr,
                                                        nullptr);
        ASSERT_EQ(device_->start(), NtStatus::Success);
        int fds[2];
        // SOCK_SEQPACKET keeps message boundaries, so each recv returns exactly one completion
        // datagram.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
        peer_.reset(fds[1]);
        connection_ =
            std::make_shared<host::Connection>(posix::UniqueFd(fds[0]), host::SocketKind::ControlFilter, device_);
    }
    // The connection is closed and released before the device it was built on, and the client end
    // is dropped last.
    void TearDown() override {
        connection_->close();
        connection_.reset();
        device_.reset();
        peer_.reset();
    }
    // Parses the datagram and runs it as the dispatching thread does.
    host::Connection::InlineResult dispatch(const std::vector<uint8_t>& bytes) {
        host::HostMessage message;
        // parseHostMessage returns non-null on error. A parse failure, or a message that is not a
        // link exchange, is reported as NotInline without reaching the connection.
        if (host::parseHostMessage(bytes.data(), bytes.size(), host::SocketKind::ControlFilter, message) ||
            !host::isLinkExchange(message))
            return host::Connection::InlineResult::NotInline;
        return connection_->runExchange(message, *driver_);
    }
    // The completion that came back on the client's end: its status, the
    // first word of its output and how many output bytes it carried.
    NtStatus completion(uint64_t id, uint32_t* firstWord = nullptr, size_t* carried = nullptr) {
        // MSG_DONTWAIT: the completion must already be queued when dispatch returns. No datagram,
        // an undecodable one or a different id all yield Unsuccessful, which no test expects.
        const ssize_t n = ::recv(peer_.get(), reply_, sizeof reply_, MSG_DONTWAIT);
        CompletionHeader h;
        if (n <= 0 || !h.decode(reply_, static_cast<size_t>(n)) || h.id != id) return NtStatus::Unsuccessful;
        // The first word is read within the header's outputLength; wordOr gives 0 if fewer than
        // four bytes came.
        if (firstWord) *firstWord = protocol::WireReader(reply_ + CompletionHeader::kBytes, h.outputLength).wordOr(0, 0);
        // Counts the bytes actually carried after the header, as opposed to the output length the
        // request offered.
        if (carried) *carried = static_cast<size_t>(n) - CompletionHeader::kBytes;
        return static_cast<NtStatus>(h.status);
    }

    realhost::TempFolder folder_;
    std::unique_ptr<kernel::RegistryHive> hive_;
    std::unique_ptr<driver::Driver> driver_;
    // In Manual mode the clock moves only on advance(), so the frames ready at each read depend
    // only on the test's steps.
    softheadset::FrameClock clock_{softheadset::FrameClock::Mode::Manual};
    std::shared_ptr<host::PluggedDevice> device_;
    std::shared_ptr<host::Connection> connection_;
    posix::UniqueFd peer_;
    // Sized to the largest datagram, so a completion is never truncated by recv.
    uint8_t reply_[protocol::host::kMaxDatagram];
};

TEST_F(InlineExchangeTest, StreamingThroughTheLinkAllocatesNothingOnTheDispatchingThread) {
    // The link opens as the application opens it (through a worker in the host).
    std::vector<uint8_t> openOutput(protocol::kLinkOpenMinOutput);
    const auto open = protocol::makeLinkOpen(0);
    kernel::IoRequest openRequest(protocol::IOCTL_ASIO_LINK, open.data(), open.size(), openOutput.data(),
                                  openOutput.size());
    ASSERT_TRUE(device_->run([&](driver::DeviceContext& d) { driver_->deviceControl(d, openRequest); }));
    ASSERT_EQ(openRequest.status(), NtStatus::Success);
    // The open's first output word is the token that every later link command carries.
    const uint32_t token = protocol::WireReader(openOutput.data(), openOutput.size()).wordOr(0, 0);

    const uint32_t blockMs = 5; // 240 frames at 48 kHz
    const auto start = datagram(1, protocol::makeLinkCommand(protocol::LinkCommand::LINK_START, token), 0);
    // All datagrams are built before counting starts, so their allocations are not counted.
    const auto read = datagram(2, protocol::makeLinkCommand(protocol::LinkCommand::LINK_READ, token),
                               protocol::kLinkReadMinOutput);
    const std::vector<uint8_t> answer(240 * 12, 0x21);
    const auto write = datagram(3, protocol::makeLinkWrite(token, answer.data(), uint32_t(answer.size())), 0);

    // Allocations are counted only between countThisThread() and countThisThread(false), which
    // brackets each dispatch and excludes the test's own recv and decoding.
    AllocationCounter::reset();
    AllocationCounter::countThisThread();
    ASSERT_EQ(dispatch(start), host::Connection::InlineResult::Ran);
    AllocationCounter::countThisThread(false);
    ASSERT_EQ(completion(1), NtStatus::Success);

    // Two seconds of the headset's clock, the application answering every block.
    int blocksRead = 0;
    // 400 blocks of 5 ms each make the two seconds.
    for (int block = 0; block < 400; ++block) {
        clock_.advance(blockMs);
        AllocationCounter::countThisThread();
        const auto r = dispatch(read);
        AllocationCounter::countThisThread(false);
        ASSERT_EQ(r, host::Connection::InlineResult::Ran);
        uint32_t count = 0;
        size_t carried = 0;
        ASSERT_EQ(completion(2, &count, &carried), NtStatus::Success);
        // The read's answer is the count and the frames, not the whole
        // output buffer the client offered.
        ASSERT_EQ(carried, 4u + count);
        // A zero count means no block was ready yet, and no write answers it.
        if (count == 0) continue;
        ++blocksRead;
        AllocationCounter::countThisThread();
        const auto w = dispatch(write);
        AllocationCounter::countThisThread(false);
        ASSERT_EQ(w, host::Connection::InlineResult::Ran);
        ASSERT_EQ(completion(3), NtStatus::Success);
    }
    // At least 301 of the 400 reads must have delivered frames, which allows for some empty reads.
    EXPECT_GT(blocksRead, 300);
    EXPECT_EQ(AllocationCounter::counted(), 0);
}

TEST_F(InlineExchangeTest, AnIdStillPendingIsAProtocolErrorAndTheDeviceGoneCompletesAtOnce) {
    // A parked watch holds id 7; an exchange under the same id is refused.
    host::HostMessage message;
    // A LINK_WATCH with id 7 is admitted directly. A non-null result means it is parked as pending
    // under that id.
    const auto watchBytes = datagram(7, protocol::makeLinkCommand(protocol::LinkCommand::LINK_WATCH, 1), 0);
    ASSERT_EQ(host::parseHostMessage(watchBytes.data(), watchBytes.size(), host::SocketKind::ControlFilter, message),
              nullptr);
    bool duplicate = false;
    const auto parked = connection_->admit(message, duplicate);
    ASSERT_NE(parked, nullptr);
    // A second message reusing id 7 while it is pending is refused as Duplicate and not run.
    EXPECT_EQ(dispatch(datagram(7, protocol::makeLinkCommand(protocol::LinkCommand::LINK_STOP, 1), 0)),
              host::Connection::InlineResult::Duplicate);
    // Completing the parked request sends its completion under id 7, with the given status.
    parked->io->complete(NtStatus::Cancelled);
    EXPECT_EQ(completion(7), NtStatus::Cancelled);

    // After closeDoor the exchange still runs inline, but it completes at once with NoSuchDevice.
    device_->closeDoor();
    EXPECT_EQ(dispatch(datagram(8, protocol::makeLinkCommand(protocol::LinkCommand::LINK_STOP, 1), 0)),
              host::Connection::InlineResult::Ran);
    EXPECT_EQ(completion(8), NtStatus::NoSuchDevice);
}

TEST_F(InlineExchangeTest, AnExchangeThatAsksForNoCompletionGetsNoneWhateverItsStatus) {
    std::vector<uint8_t> openOutput(protocol::kLinkOpenMinOutput);
    const auto open = protocol::makeLinkOpen(0);
    kernel::IoRequest openRequest(protocol::IOCTL_ASIO_LINK, open.data(), open.size(), openOutput.data(),
                                  openOutput.size());
    ASSERT_TRUE(device_->run([&](driver::DeviceContext& d) { driver_->deviceControl(d, openRequest); }));
    const uint32_t token = protocol::WireReader(openOutput.data(), openOutput.size()).wordOr(0, 0);
    ASSERT_EQ(dispatch(datagram(1, protocol::makeLinkCommand(protocol::LinkCommand::LINK_START, token), 0)),
              host::Connection::InlineResult::Ran);
    ASSERT_EQ(completion(1), NtStatus::Success);

    const std::vector<uint8_t> answer(240 * 12, 0x21);
    // Halving the bytes keeps the write's header and count but cuts off part of the frames the
    // count announces.
    auto lying = protocol::makeLinkWrite(token, answer.data(), uint32_t(answer.size()));
    lying.resize(lying.size() / 2); // the count says more than came along
    const struct {
        const char* what;
        std::vector<uint8_t> input;
        bool deviceGone;
    } cases[] = {
        {"a write", protocol::makeLinkWrite(token, answer.data(), uint32_t(answer.size())), false},
        {"a short write", lying, false},
        {"a write of a stale token", protocol::makeLinkWrite(token + 1, answer.data(), uint32_t(answer.size())), false},
        {"a write after the device went", protocol::makeLinkWrite(token, answer.data(), uint32_t(answer.size())), true},
    };
    uint64_t id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.deviceGone) device_->closeDoor();
        auto posted = datagram(++id, c.input, 0);
        // Writes kRequestNoCompletion as a 32-bit word at byte 28 of the datagram.
        protocol::WireWriter(posted.data(), posted.size()).u32(28, protocol::host::kRequestNoCompletion);
        ASSERT_EQ(dispatch(posted), host::Connection::InlineResult::Ran);
        // The next answered request's completion is the next datagram.
        const uint64_t answered = ++id;
        ASSERT_EQ(dispatch(datagram(answered, protocol::makeLinkCommand(protocol::LinkCommand::LINK_START, token), 0)),
                  host::Connection::InlineResult::Ran);
        // Only the last case closes the door, so only its answered start comes back NoSuchDevice.
        EXPECT_EQ(completion(answered), c.deviceGone ? NtStatus::NoSuchDevice : NtStatus::Success);
        // With MSG_DONTWAIT, recv returning below zero means the queue is empty.
        EXPECT_LT(::recv(peer_.get(), reply_, sizeof reply_, MSG_DONTWAIT), 0) << "nothing else came back";
    }
}

} // namespace
} // namespace headset::hosttest
