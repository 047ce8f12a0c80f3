/*
 * Wraps one datagram socket to the host: send stamps each request with the next id and hands it to
 * the discovery layer, and receive decodes one completion at a time into a buffer sized for the
 * largest datagram, so its output stays valid only until the next receive.
 */
#include "HostConnection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "discovery/HostSocket.h"
#include "protocol/HostWire.h"

namespace headset::alsaplugin {

using protocol::host::CompletionHeader;
using protocol::host::RequestHeader;

HostConnection::HostConnection() : buffer_(protocol::host::kMaxDatagram) {}

HostConnection::~HostConnection() { close(); }

bool HostConnection::connect(const std::string& socketPath, std::string& error) {
    close();
    int failure = 0;
    fd_ = discovery::connectToHost(socketPath, failure);
    if (!fd_) {
        error = "cannot connect to '" + socketPath + "': " + std::strerror(failure);
        return false;
    }
    return true;
}

void HostConnection::close() {
    fd_.reset();
}

uint64_t HostConnection::send(uint16_t type, uint32_t argument, uint32_t outputLength, const uint8_t* first,
                              size_t firstBytes, const uint8_t* second, size_t secondBytes) {
    RequestHeader h;
    h.type = type;
    // Ids start at 1 and only grow, so 0 is free to mean the send failed.
    h.id = nextId_++;
    h.controlCode = argument;
    h.outputLength = outputLength;
    return discovery::sendRequestDatagram(fd_.get(), h, first, firstBytes, second, secondBytes) ? h.id : 0;
}

HostConnection::Received HostConnection::receive(HostCompletion& out) {
    if (!fd_) return Received::Closed;
    ssize_t n;
    // Retried on signal interruptions; nothing waiting under MSG_DONTWAIT reports None.
    do {
        n = ::recv(fd_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Received::None;
    CompletionHeader h;
    // A zero-length read means the peer closed; that or an undecodable header reports Closed.
    if (n <= 0 || !h.decode(buffer_.data(), static_cast<size_t>(n))) return Received::Closed;
    out.type = h.type;
    out.id = h.id;
    out.status = static_cast<protocol::NtStatus>(h.status);
    out.output = buffer_.data() + CompletionHeader::kBytes;
    out.outputLength = h.outputLength;
    return Received::One;
}

HostConnection::Received HostConnection::receiveWithin(HostCompletion& out, int timeoutMs) {
    pollfd p{fd_.get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    // A timeout is None; anything else, including a poll error, leaves the verdict to receive.
    if (ready == 0) return Received::None;
    return receive(out);
}

} // namespace headset::alsaplugin
