// The client end of the host's sockets: what a failed connect reports, and
// the datagram a request makes (header, both pieces, the passed descriptor).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/HostSocket.h"

using namespace headset;

namespace {

using protocol::host::RequestHeader;

// mkdtemp fills in the pattern in place, and path keeps the created folder's name so the
// destructor can remove it with everything inside.
struct TempFolder {
    TempFolder() {
        char pattern[] = "/tmp/hostsocket-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string path;
};

TEST(HostSocket, AConnectThatCannotSucceedSaysWhy) {
    TempFolder folder;
    // A socket file with nobody listening: what a host that exited leaves.
    const std::string stale = folder.path + "/stale.sock";
    {
        // bind creates the socket file. Closing the descriptor at the end of this scope leaves the
        // file behind with no listener, so a later connect gets ECONNREFUSED instead of ENOENT.
        const posix::UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, stale.c_str());
        ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {"", ENOENT},
        {std::string(200, 'x'), ENAMETOOLONG},
        {folder.path + "/missing.sock", ENOENT},
        {stale, ECONNREFUSED},
    };
    for (const auto& c : cases) {
        int error = 0;
        // connectToHost returns something false on failure and reports errno's value through
        // error.
        EXPECT_FALSE(discovery::connectToHost(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

TEST(HostSocket, ARequestIsOneDatagramWithItsPiecesAndDescriptor) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    const posix::UniqueFd sender(pair[0]), receiver(pair[1]);
    RequestHeader header;
    header.type = 3;
    header.id = 77;
    header.controlCode = 0x2220;
    header.outputLength = 128;
    // The pieces total 3 + 2 = 5 bytes, and that total must replace 999 in the header that is
    // sent.
    header.inputLength = 999; // replaced by the pieces' total
    const uint8_t first[] = {1, 2, 3};
    const uint8_t second[] = {4, 5};
    int passed[2];
    ASSERT_EQ(::pipe(passed), 0);
    const posix::UniqueFd pipeRead(passed[0]), pipeWrite(passed[1]);
    ASSERT_TRUE(
        discovery::sendRequestDatagram(sender.get(), header, first, sizeof first, second, sizeof second, pipeWrite.get()));

    std::vector<uint8_t> buffer(256);
    iovec iov{buffer.data(), buffer.size()};
    // CMSG_SPACE leaves room for one descriptor, and the alignment lets the CMSG macros read the
    // header in place.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // SOCK_SEQPACKET keeps message boundaries, so one recvmsg returns the whole request: header
    // bytes, then 5 payload bytes.
    const ssize_t n = ::recvmsg(receiver.get(), &message, 0);
    ASSERT_EQ(n, static_cast<ssize_t>(RequestHeader::kBytes + 5));
    RequestHeader got;
    ASSERT_TRUE(got.decode(buffer.data(), static_cast<size_t>(n)));
    EXPECT_EQ(got.id, 77u);
    EXPECT_EQ(got.controlCode, 0x2220u);
    EXPECT_EQ(got.inputLength, 5u);
    EXPECT_EQ(got.outputLength, 128u);
    // The pieces follow the header in the order they were passed: first, then second.
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + RequestHeader::kBytes, buffer.begin() + n),
              (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    ASSERT_NE(c, nullptr);
    int receivedFd = -1;
    // memcpy copies the descriptor out without assuming CMSG_DATA is aligned for int.
    std::memcpy(&receivedFd, CMSG_DATA(c), sizeof receivedFd);
    // The received number is a new descriptor in this process for the same pipe end, so it needs
    // its own owner to be closed.
    const posix::UniqueFd received(receivedFd);
    // The passed descriptor is the pipe's write end: what goes in comes out.
    ASSERT_EQ(::write(received.get(), "k", 1), 1);
    char byte = 0;
    ASSERT_EQ(::read(pipeRead.get(), &byte, 1), 1);
    EXPECT_EQ(byte, 'k');

    // A closed handle sends nothing.
    EXPECT_FALSE(discovery::sendRequestDatagram(-1, header, nullptr, 0));
}

} // namespace
