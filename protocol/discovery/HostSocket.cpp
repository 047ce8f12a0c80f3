/*
 * Opens the client's SOCK_SEQPACKET Unix socket and sends request datagrams. sendmsg gathers the
 * header and up to two input pieces into one record, so nothing is copied into a joined buffer. A
 * descriptor can travel along as SCM_RIGHTS. Both functions use fixed stack storage only.
 */
#include "discovery/HostSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace headset::discovery {

using protocol::host::RequestHeader;

posix::UniqueFd connectToHost(const std::string& socketPath, int& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The empty path is checked before the length check, so it reports ENOENT and not a socket
    // error.
    if (socketPath.empty()) {
        error = ENOENT;
        return {};
    }
    // sun_path must hold the path plus its terminating NUL. Where sun_path is 108 bytes, at most
    // 107 characters fit.
    if (socketPath.size() >= sizeof address.sun_path) {
        error = ENAMETOOLONG;
        return {};
    }
    // The copy includes the NUL, which zero-initialised address already provided.
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    posix::UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = errno;
        return {};
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        return {};
    }
    error = 0;
    return fd;
}

bool sendRequestDatagram(int fd, RequestHeader header, const void* first, std::size_t firstBytes, const void* second,
                         std::size_t secondBytes, int passedDescriptor) {
    if (fd < 0) return false;
    // inputLength is set here from the actual pieces, so a caller cannot send a header that
    // disagrees with the bytes that follow it.
    header.inputLength = static_cast<uint32_t>(firstBytes + secondBytes);
    uint8_t headerBytes[RequestHeader::kBytes];
    header.encode(headerBytes);

    iovec parts[3];
    int count = 0;
    parts[count++] = {headerBytes, sizeof headerBytes};
    // Empty pieces are left out of the iovec array, so a request with no input is the header
    // alone.
    if (firstBytes) parts[count++] = {const_cast<void*>(first), firstBytes};
    if (secondBytes) parts[count++] = {const_cast<void*>(second), secondBytes};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(count);

    // The control buffer is aligned for cmsghdr and sized by CMSG_SPACE for one int. It is
    // attached only when a descriptor is passed; otherwise msg_control stays null.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (passedDescriptor >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &passedDescriptor, sizeof(int));
    }
    const std::size_t total = sizeof headerBytes + firstBytes + secondBytes;
    for (;;) {
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        // Anything short of the full header-plus-input total counts as failure. Only EINTR is
        // retried.
        if (sent >= 0) return static_cast<std::size_t>(sent) == total;
        if (errno != EINTR) return false;
    }
}

} // namespace headset::discovery
