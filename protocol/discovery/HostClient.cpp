/*
 * Drives one connection: connect opens the socket, send stamps each request with the next id, and
 * completions are matched back to their ids. When wait is looking for one id and completions for
 * other ids arrive, it parks them in early_. Both next and wait hand out parked completions before
 * they read the socket. close drops the socket and the parked completions together. call is send
 * followed by wait, and deviceControl is call with the DeviceControl message type.
 */
#include "discovery/HostClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "discovery/HostSocket.h"
#include "protocol/HostWire.h"

namespace headset::discovery {

using protocol::host::CompletionHeader;
using protocol::host::RequestHeader;

HostClient::~HostClient() { close(); }

bool HostClient::connect(const std::string& socketPath, std::string& error) {
    // Any earlier connection and its parked completions go first, so a completion from the old
    // socket is never handed out on the new one. nextId_ is not reset, so ids keep growing across
    // reconnects.
    close();
    int failure = 0;
    fd_ = discovery::connectToHost(socketPath, failure);
    if (!fd_) {
        error = "cannot connect to " + socketPath + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

void HostClient::close() {
    fd_.reset();
    early_.clear();
}

uint64_t HostClient::send(uint16_t type, uint32_t controlCode, const std::vector<uint8_t>& input,
                          uint32_t outputLength, int passFd) {
    RequestHeader h;
    h.type = type;
    // Ids start at 1 and only grow, which leaves 0 free to mean a failed send. An id is used up
    // even when the send fails.
    h.id = nextId_++;
    h.controlCode = controlCode;
    h.outputLength = outputLength;
    return discovery::sendRequestDatagram(fd_.get(), h, input.data(), input.size(), nullptr, 0, passFd) ? h.id : 0;
}

bool HostClient::sendCancel(uint64_t id) {
    RequestHeader h;
    h.type = static_cast<uint16_t>(protocol::host::MessageType::Cancel);
    h.id = id;
    uint8_t datagram[RequestHeader::kBytes];
    h.encode(datagram);
    // MSG_NOSIGNAL makes a peer that has closed give a failed send instead of SIGPIPE. A short
    // send also counts as a failure.
    return ::send(fd_.get(), datagram, sizeof datagram, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof datagram);
}

bool HostClient::sendRaw(const std::vector<uint8_t>& datagram) {
    return ::send(fd_.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(datagram.size());
}

bool HostClient::receiveOne(Completion& out, int timeoutMs) {
    pollfd p{fd_.get(), POLLIN, 0};
    // A timeout of 0 only checks whether a datagram is ready. A negative timeout lets poll wait
    // without limit.
    if (!fd_ || ::poll(&p, 1, timeoutMs) != 1) return false;
    // The buffer is sized to the largest datagram, so one recv takes a whole SOCK_SEQPACKET
    // record. It is allocated on every call.
    std::vector<uint8_t> buffer(protocol::host::kMaxDatagram);
    const ssize_t n = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
    CompletionHeader h;
    // A zero-byte read (the host closed the connection) or a failed recv ends here with false.
    if (n <= 0 || !h.decode(buffer.data(), static_cast<size_t>(n))) return false;
    out.type = h.type;
    out.id = h.id;
    out.status = static_cast<protocol::NtStatus>(h.status);
    // output takes every byte after the fixed header, so a header-only completion has empty
    // output.
    out.output.assign(buffer.begin() + CompletionHeader::kBytes, buffer.begin() + n);
    return true;
}

bool HostClient::next(Completion& out, int timeoutMs) {
    // Parked completions come out in ascending id order (a std::map), not in the order they
    // arrived.
    if (!early_.empty()) {
        out = std::move(early_.begin()->second);
        early_.erase(early_.begin());
        return true;
    }
    return receiveOne(out, timeoutMs);
}

bool HostClient::wait(uint64_t id, Completion& out, int timeoutMs) {
    if (auto it = early_.find(id); it != early_.end()) {
        out = std::move(it->second);
        early_.erase(it);
        return true;
    }
    // The deadline is fixed once, so time spent receiving other ids' completions counts against
    // the same budget. With 1000 ms and a foreign completion after 300 ms, the next poll gets
    // about 700 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // When zero milliseconds are left, the loop still polls once without waiting.
        if (left.count() < 0) return false;
        Completion c;
        if (!receiveOne(c, static_cast<int>(left.count()))) return false;
        if (c.id == id) {
            out = std::move(c);
            return true;
        }
        // A second completion with an id that is already parked replaces the first.
        early_[c.id] = std::move(c);
    }
}

bool HostClient::call(uint16_t type, uint32_t controlCode, const std::vector<uint8_t>& input, uint32_t outputLength,
                      Completion& out, int timeoutMs, int passFd) {
    const uint64_t id = send(type, controlCode, input, outputLength, passFd);
    // A failed send gives id 0, and the && then skips the wait.
    return id != 0 && wait(id, out, timeoutMs);
}

bool HostClient::deviceControl(uint32_t controlCode, const std::vector<uint8_t>& input, uint32_t outputLength,
                               Completion& out, int timeoutMs, int passFd) {
    return call(static_cast<uint16_t>(protocol::host::MessageType::DeviceControl), controlCode, input, outputLength,
                out, timeoutMs, passFd);
}

} // namespace headset::discovery
