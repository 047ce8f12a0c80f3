#pragma once
// A client's end of one connection to the driver host: one open handle on
// a filter (or on the host's control socket). Sends requests with ids and
// waits for their completions, which may arrive in any order. Blocking and
// allocating: for velorctl, the ALSA plug-in's set-up and the tests, not for
// a stream's exchange (HostSocket.h has the parts that may).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "posix/UniqueFd.h"
#include "protocol/NtStatus.h"

namespace headset::discovery {

struct Completion {
    uint16_t type = 0;
    uint64_t id = 0;
    protocol::NtStatus status = protocol::NtStatus::Pending;
    std::vector<uint8_t> output;
};

class HostClient {
public:
    HostClient() = default;
    ~HostClient();
    HostClient(const HostClient&) = delete;
    HostClient& operator=(const HostClient&) = delete;

    bool connect(const std::string& socketPath, std::string& error);
    void close();
    int fd() const { return fd_.get(); }

    // Sends one request; `passFd` (>= 0) travels along as SCM_RIGHTS.
    // Returns its id, 0 when the send failed.
    uint64_t send(uint16_t type, uint32_t controlCode, const std::vector<uint8_t>& input, uint32_t outputLength,
                  int passFd = -1);
    bool sendCancel(uint64_t id);
    // Sends raw bytes as one datagram (tests of malformed input).
    bool sendRaw(const std::vector<uint8_t>& datagram);

    // Waits up to timeoutMs for the completion of `id`; completions of other
    // requests that arrive meanwhile are kept for later. False on time-out
    // or when the host closed the connection.
    bool wait(uint64_t id, Completion& out, int timeoutMs);
    // The next completion of any request.
    bool next(Completion& out, int timeoutMs);

    // send + wait.
    bool call(uint16_t type, uint32_t controlCode, const std::vector<uint8_t>& input, uint32_t outputLength,
              Completion& out, int timeoutMs = 10000, int passFd = -1);
    bool deviceControl(uint32_t controlCode, const std::vector<uint8_t>& input, uint32_t outputLength,
                       Completion& out, int timeoutMs = 10000, int passFd = -1);

private:
    bool receiveOne(Completion& out, int timeoutMs);

    posix::UniqueFd fd_;
    uint64_t nextId_ = 1;
    std::map<uint64_t, Completion> early_; // arrived before anyone waited
};

} // namespace headset::discovery
