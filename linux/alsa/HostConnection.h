#pragma once
// One connection to one of the host's sockets (the main filter, carrying a
// streaming pin, or the control filter): requests go out with ids;
// completions come back, in the order the host sends them, into one receive
// buffer kept for the connection's life.
//
// Threads: the stream serialises sends under its own lock; only its I/O
// thread receives.
#include <cstdint>
#include <string>
#include <vector>

#include "posix/UniqueFd.h"
#include "protocol/NtStatus.h"

namespace headset::alsaplugin {

struct HostCompletion {
    uint16_t type = 0;
    uint64_t id = 0;
    protocol::NtStatus status = protocol::NtStatus::Pending;
    const uint8_t* output = nullptr; // into the receive buffer, valid until the next receive
    size_t outputLength = 0;
};

class HostConnection {
public:
    HostConnection();
    ~HostConnection();
    HostConnection(const HostConnection&) = delete;
    HostConnection& operator=(const HostConnection&) = delete;

    bool connect(const std::string& socketPath, std::string& error);
    void close();
    int fd() const { return fd_.get(); }

    // Sends one request whose input is the concatenation of up to two
    // pieces (a render frame that wraps around the ring). Returns its id,
    // 0 when the connection is gone.
    uint64_t send(uint16_t type, uint32_t argument, uint32_t outputLength, const uint8_t* first = nullptr,
                  size_t firstBytes = 0, const uint8_t* second = nullptr, size_t secondBytes = 0);

    enum class Received { One,
                          None,
                          Closed };
    // Takes one waiting completion without blocking. Closed: the host ended
    // the connection or sent something that is not a completion.
    Received receive(HostCompletion& out);
    // Blocks up to timeoutMs for one completion (before the I/O thread runs).
    Received receiveWithin(HostCompletion& out, int timeoutMs);

private:
    posix::UniqueFd fd_;
    uint64_t nextId_ = 1;
    std::vector<uint8_t> buffer_;
};

} // namespace headset::alsaplugin
