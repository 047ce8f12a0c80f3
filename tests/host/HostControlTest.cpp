// The control path through the host: requests on the filter sockets, what
// each socket accepts, and malformed input from a client.
#include <cstring>

#include "HostFixture.h"

namespace headset::hosttest {
namespace {

using HostControlTest = HostFixture;
using protocol::host::RequestHeader;

TEST_F(HostControlTest, ControlRequestsReachTheDriver) {
    const protocol::DeviceState s = state();
    EXPECT_EQ(s.vendorId, 0x3A7Eu);
    EXPECT_EQ(s.productId, 0x4B03u);
    EXPECT_EQ(s.stopped, 0u);
    EXPECT_EQ(set(protocol::SetCommand::SET_VOLUME, 5, 120).status, NtStatus::Success);
    EXPECT_EQ(mixer()[protocol::MixerState::Rec12Vol], 120u);
}

TEST_F(HostControlTest, ShortBuffersComeBackAsTheDriverAnswers) {
    HostClient client;
    connectControl(client);
    Completion c;
    ASSERT_TRUE(client.deviceControl(protocol::IOCTL_CONTROL, protocol::makeGet(protocol::GetCommand::GET_MIXER_STATE),
                                     8, c));
    EXPECT_EQ(c.status, NtStatus::BufferTooSmall);
    EXPECT_EQ(c.output.size(), 8u);
}

TEST_F(HostControlTest, TheControlSocketTakesOnlyThePrivateCodes) {
    HostClient client;
    connectControl(client);
    Completion c;
    ASSERT_TRUE(client.deviceControl(0x2F0003, std::vector<uint8_t>(24, 0), 16, c));
    EXPECT_EQ(c.status, NtStatus::InvalidDeviceRequest);
    // The main filter's socket serves the private codes too.
    HostClient main;
    connectMain(main);
    EXPECT_EQ(control(main, protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE)).status, NtStatus::Success);
}

TEST_F(HostControlTest, AClientThatDoesNotReadIsDroppedNotWaitedFor) {
    HostClient greedy, other;
    connectControl(greedy);
    connectControl(other);
    // Completions of 60 KB each, never read: far more than a socket buffers.
    // A quick host may give up on the client before all 64 are sent; a send
    // then fails, which is the outcome under test, not a fault.
    int sent = 0;
    for (; sent < 64; ++sent)
        if (greedy.send(kDeviceControl, protocol::IOCTL_CONTROL,
                        protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE), 60000) == 0)
            break;
    ASSERT_GT(sent, 0);
    EXPECT_EQ(control(other, protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE)).status, NtStatus::Success);
    // The host gave up on it: what it buffered can be read, then the end.
    Completion c;
    int read = 0;
    while (greedy.next(c, 3000)) ++read;
    EXPECT_LT(read, sent);
    EXPECT_TRUE(closedByHost(greedy, 3000));
}

std::vector<uint8_t> header(uint16_t type, uint32_t inputLength, uint32_t outputLength, size_t extra) {
    RequestHeader h;
    h.type = type;
    h.id = 7;
    h.controlCode = protocol::IOCTL_CONTROL;
    h.inputLength = inputLength;
    h.outputLength = outputLength;
    std::vector<uint8_t> d(RequestHeader::kBytes + extra, 0);
    h.encode(d.data());
    return d;
}

TEST_F(HostControlTest, MalformedDatagramsCloseOnlyTheirConnection) {
    struct Case {
        const char* what;
        std::vector<uint8_t> datagram;
        bool mainSocket;
    };
    std::vector<uint8_t> badMagic = header(kDeviceControl, 0, 0, 0);
    badMagic[0] ^= 0xFF;
    std::vector<uint8_t> badVersion = header(kDeviceControl, 0, 0, 0);
    badVersion[4] = 9;
    const std::vector<Case> cases = {
        {"empty", {}, false},
        {"shorter than a header", std::vector<uint8_t>(31, 0), false},
        {"bad magic", badMagic, false},
        {"bad version", badVersion, false},
        {"input length says more than came", header(kDeviceControl, 64, 0, 8), false},
        {"input length says less than came", header(kDeviceControl, 0, 0, 8), false},
        {"output length past a datagram", header(kDeviceControl, 0, 70000, 0), false},
        {"unknown type", header(99, 0, 0, 0), false},
        {"cancel with input", header(2, 4, 0, 4), false},
        {"pin message on the control filter", header(16, 0, 0, 0), false},
        {"host control on a filter", header(protocol::host::kHostControlMessage, 0, 0, 0), true},
        {"oversized datagram", header(kDeviceControl, 70000, 0, 70000), true},
    };
    for (const Case& c : cases) {
        HostClient bad, good;
        if (c.mainSocket) {
            connectMain(bad);
        } else {
            connectControl(bad);
        }
        connectControl(good);
        ASSERT_TRUE(bad.sendRaw(c.datagram)) << c.what;
        EXPECT_TRUE(closedByHost(bad)) << c.what;
        EXPECT_EQ(control(good, protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE)).status, NtStatus::Success)
            << c.what;
    }
}

TEST_F(HostControlTest, AnIdThatIsStillPendingClosesTheConnection) {
    HostClient client;
    connectControl(client);
    Completion opened;
    ASSERT_TRUE(client.deviceControl(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0), 20, opened));
    ASSERT_EQ(opened.status, NtStatus::Success);
    const uint32_t token = protocol::WireReader(opened.output.data(), opened.output.size()).wordOr(0, 0);
    // A parked watch under id N, then a second request under the same id.
    std::vector<uint8_t> watch = header(kDeviceControl, 16, 0, 16);
    protocol::WireWriter w(watch.data(), watch.size());
    w.u32(16, protocol::IOCTL_ASIO_LINK);
    w.u32(32, static_cast<uint32_t>(protocol::LinkCommand::LINK_WATCH));
    w.u32(36, token);
    ASSERT_TRUE(client.sendRaw(watch));
    ASSERT_TRUE(client.sendRaw(watch));
    EXPECT_TRUE(closedByHost(client));
    EXPECT_TRUE(waitForLinkState(0)); // and closing it closed the link
}

} // namespace
} // namespace headset::hosttest
