// The application link through the host: the event handed over as an
// eventfd, and the ways a link ends when its client goes away.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "HostFixture.h"
#include "posix/UniqueFd.h"

namespace headset::hosttest {
namespace {

using protocol::LinkCommand;

// Owns the eventfd handed to the host with LINK_OPEN. TearDown closes it before the host is
// stopped.
class HostLinkTest : public HostFixture {
protected:
    void TearDown() override {
        event_.reset();
        HostFixture::TearDown();
    }

    // LINK_OPEN carrying an eventfd under handle value 0x40; the token.
    uint32_t openLink(HostClient& client) {
        // Each call replaces, and so closes, any earlier eventfd. It is non-blocking so
        // awaitSignal's read cannot hang.
        event_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        Completion c;
        EXPECT_TRUE(client.deviceControl(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0x40),
                                         protocol::kLinkOpenMinOutput, c, 5000, event_.get()));
        EXPECT_EQ(c.status, NtStatus::Success);
        // The token is the first word of the output, or 0 when the output is too short to hold
        // one.
        return protocol::WireReader(c.output.data(), c.output.size()).wordOr(0, 0);
    }
    Completion link(HostClient& client, LinkCommand command, uint32_t token, uint32_t outputLength = 0) {
        Completion c;
        EXPECT_TRUE(client.deviceControl(protocol::IOCTL_ASIO_LINK, protocol::makeLinkCommand(command, token),
                                         outputLength, c));
        return c;
    }
    uint64_t park(HostClient& client, uint32_t token) {
        // Sends LINK_WATCH without waiting for its completion and returns the request id, which is
        // 0 when the send failed.
        return client.send(kDeviceControl, protocol::IOCTL_ASIO_LINK,
                           protocol::makeLinkCommand(LinkCommand::LINK_WATCH, token), 0);
    }
    // Waits for the event to be signalled; returns the count read.
    uint64_t awaitSignal(int timeoutMs = 1000) {
        pollfd p{event_.get(), POLLIN, 0};
        // A timeout or a poll error counts as no signal.
        if (::poll(&p, 1, timeoutMs) != 1) return 0;
        uint64_t count = 0;
        // Without EFD_SEMAPHORE, one read returns every signal counted since the last read and
        // resets the counter to zero.
        return ::read(event_.get(), &count, sizeof count) == sizeof count ? count : 0;
    }

    posix::UniqueFd event_;
};

TEST_F(HostLinkTest, TheEventfdIsSignalledWhileTheLinkRunsAndAtItsClose) {
    HostClient client;
    connectControl(client);
    const uint32_t token = openLink(client);
    ASSERT_NE(token, 0u);
    // The link state goes from 0 to 1 after LINK_OPEN, to 2 after LINK_START, and back to 0 after
    // LINK_CLOSE.
    EXPECT_EQ(state().linkState, 1u);
    EXPECT_EQ(link(client, LinkCommand::LINK_START, token).status, NtStatus::Success);
    EXPECT_EQ(state().linkState, 2u);
    EXPECT_GT(awaitSignal(), 0u); // once per audio block
    const Completion read = link(client, LinkCommand::LINK_READ, token, protocol::kLinkReadMinOutput);
    EXPECT_EQ(read.status, NtStatus::Success);
    EXPECT_EQ(link(client, LinkCommand::LINK_CLOSE, token).status, NtStatus::Success);
    EXPECT_EQ(state().linkState, 0u);
    // Drains signals sent before and at the close, so the check below sees only what comes after.
    while (awaitSignal(50) > 0) {
    }
    // Closed: nothing signals any more, and the old token is refused.
    EXPECT_EQ(awaitSignal(100), 0u);
    EXPECT_EQ(link(client, LinkCommand::LINK_READ, token, protocol::kLinkReadMinOutput).status,
              NtStatus::Unsuccessful);
}

TEST_F(HostLinkTest, AHandleWithoutAnEventfdIsAnInvalidHandle) {
    HostClient client;
    connectControl(client);
    Completion c;
    // A non-zero handle with no descriptor attached names no event, so the open is refused and no
    // link is created.
    ASSERT_TRUE(client.deviceControl(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0x44), 20, c));
    EXPECT_EQ(c.status, NtStatus::InvalidHandle);
    // A descriptor that is not an eventfd names no event either.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const posix::UniqueFd pipeRead(pipeFds[0]), pipeWrite(pipeFds[1]);
    ASSERT_TRUE(
        client.deviceControl(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0x48), 20, c, 5000, pipeRead.get()));
    EXPECT_EQ(c.status, NtStatus::InvalidHandle);
    EXPECT_EQ(state().linkState, 0u);
    // Handle 0 opens a link without an event.
    ASSERT_TRUE(client.deviceControl(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0), 20, c));
    EXPECT_EQ(c.status, NtStatus::Success);
}

TEST_F(HostLinkTest, ClosingTheConnectionWithAParkedWatchClosesTheLink) {
    auto client = std::make_unique<HostClient>();
    connectControl(*client);
    const uint32_t token = openLink(*client);
    ASSERT_NE(park(*client, token), 0u);
    Completion none;
    // The watch stays pending, so no completion arrives within 100 ms.
    EXPECT_FALSE(client->next(none, 100)); // parked
    EXPECT_EQ(state().linkState, 1u);
    // Destroying the client closes its connection. The host then closes the link and signals the
    // event once more.
    client.reset();
    EXPECT_TRUE(waitForLinkState(0));
    EXPECT_GT(awaitSignal(), 0u);
}

TEST_F(HostLinkTest, CancellingTheWatchClosesTheLink) {
    HostClient client;
    connectControl(client);
    const uint32_t token = openLink(client);
    const uint64_t id = park(client, token);
    // Cancelling the parked watch completes it as Cancelled and ends the link.
    ASSERT_TRUE(client.sendCancel(id));
    Completion c;
    ASSERT_TRUE(client.wait(id, c, 2000));
    EXPECT_EQ(c.status, NtStatus::Cancelled);
    EXPECT_EQ(state().linkState, 0u);
    // A cancel for an id that is not pending changes nothing.
    EXPECT_TRUE(client.sendCancel(12345));
    EXPECT_EQ(control(client, protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE)).status, NtStatus::Success);
}

TEST_F(HostLinkTest, AClientProcessThatDiesLeavesNoLinkBehind) {
    const std::string socket = device().controlSocket();
    // The child opens a link and parks a watch, then leaves with _exit, which skips destructors,
    // so only the kernel's close of the socket tells the host.
    const pid_t child = ::fork();
    if (child == 0) {
        HostClient client;
        std::string error;
        if (!client.connect(socket, error)) ::_exit(2);
        Completion c;
        if (!client.deviceControl(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0), 20, c) ||
            c.status != NtStatus::Success)
            ::_exit(3);
        const uint32_t token = protocol::WireReader(c.output.data(), c.output.size()).wordOr(0, 0);
        client.send(kDeviceControl, protocol::IOCTL_ASIO_LINK, protocol::makeLinkCommand(LinkCommand::LINK_WATCH, token),
                    0);
        ::_exit(0); // no close, no goodbye
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit codes 2 and 3 mark a failed connect or link open in the child, so only 0 means the
    // watch was really parked.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(waitForLinkState(0));
    // And the next application can open one.
    HostClient next;
    connectControl(next);
    // A new link opens once the dead client's link is gone.
    EXPECT_NE(openLink(next), 0u);
}

} // namespace
} // namespace headset::hosttest
