#include "HostConnection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "protocol/HostWire.h"

namespace alsaplugin {

using protocol::host::CompletionHeader;
using protocol::host::RequestHeader;

HostConnection::HostConnection() : buffer_(protocol::host::kMaxDatagram) {}

HostConnection::~HostConnection() { close(); }

bool HostConnection::connect(const std::string& socketPath, std::string& error) {
    close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        error = "unusable socket path '" + socketPath + "'";
        return false;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = "cannot connect to " + socketPath + ": " + std::strerror(errno);
        close();
        return false;
    }
    return true;
}

void HostConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

uint64_t HostConnection::send(uint16_t type, uint32_t argument, uint32_t outputLength, const uint8_t* first,
                             size_t firstBytes, const uint8_t* second, size_t secondBytes) {
    if (fd_ < 0) return 0;
    RequestHeader h;
    h.type = type;
    h.id = nextId_++;
    h.controlCode = argument;
    h.inputLength = static_cast<uint32_t>(firstBytes + secondBytes);
    h.outputLength = outputLength;
    uint8_t header[RequestHeader::kBytes];
    h.encode(header);
    iovec parts[3] = {{header, sizeof header},
                      {const_cast<uint8_t*>(first), firstBytes},
                      {const_cast<uint8_t*>(second), secondBytes}};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = secondBytes ? 3 : firstBytes ? 2 : 1;
    const size_t total = sizeof header + firstBytes + secondBytes;
    for (;;) {
        const ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(total)) return h.id;
        if (n < 0 && errno == EINTR) continue;
        return 0;
    }
}

HostConnection::Received HostConnection::receive(HostCompletion& out) {
    if (fd_ < 0) return Received::Closed;
    ssize_t n;
    do {
        n = ::recv(fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Received::None;
    CompletionHeader h;
    if (n <= 0 || !h.decode(buffer_.data(), static_cast<size_t>(n))) return Received::Closed;
    out.type = h.type;
    out.id = h.id;
    out.status = static_cast<protocol::NtStatus>(h.status);
    out.output = buffer_.data() + CompletionHeader::kBytes;
    out.outputLength = h.outputLength;
    return Received::One;
}

HostConnection::Received HostConnection::receiveWithin(HostCompletion& out, int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return Received::None;
    return receive(out);
}

} // namespace alsaplugin
