#pragma once
// The streaming-pin endpoint of one main-filter connection: at most one pin,
// the frames the client has queued on it (host copies of the client's
// bytes, owned here until the pin ejects them), and the completions that
// carry ejected frames back.
//
// Threads: only the pin service's thread calls in, which makes it the one
// client thread a StreamPin expects.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/StreamFrame.h"
#include "core/StreamPin.h"
#include "protocol/NtStatus.h"

namespace headset::host {

class Connection;
class PluggedDevice;

class PinEndpoint {
public:
    explicit PinEndpoint(std::shared_ptr<Connection> connection);
    ~PinEndpoint(); // closes the pin
    PinEndpoint(const PinEndpoint&) = delete;
    PinEndpoint& operator=(const PinEndpoint&) = delete;

    PluggedDevice* device() const;

    void open(uint64_t id, uint32_t pinId, const std::vector<uint8_t>& format, uint32_t outputLength);
    void setState(uint64_t id, uint32_t state, uint32_t outputLength);
    void submit(uint64_t id, const std::vector<uint8_t>& input, uint32_t outputLength);
    void close(uint64_t id);

    // Sends a completion for every frame the pin has ejected.
    void pump();
    // Frames are queued on the pin: the next ones it ejects need pump().
    bool hasFramesOut() const { return pin_ != nullptr && !frames_.empty(); }
    // Stops the pin, returns its frames and frees it (connection closed,
    // device leaving in order): frames the pin had finished come back with
    // success, the others cancelled.
    void closePin();
    // The device vanished under a running pin (surprise removal): every
    // frame the client still has here comes back at once with
    // STATUS_DEVICE_REMOVED and what it got so far, the pin is freed, and
    // every later pin message on this connection completes with the same
    // status, so a client learns of the removal from any request it has out.
    void deviceRemoved();

private:
    struct HostFrame {
        driver::StreamFrame frame;
        std::vector<uint8_t> bytes;
    };
    void reply(uint16_t type, uint64_t id, protocol::NtStatus status, const uint8_t* output = nullptr,
               size_t length = 0);
    protocol::NtStatus noPin() const;
    void returnFrame(uint64_t id, HostFrame& f, protocol::NtStatus status);
    // Stops the pin (stopping ejects what is queued) and returns every frame:
    // ejected ones with `ejectedStatus`, the rest with `queuedStatus`.
    void releasePin(protocol::NtStatus ejectedStatus, protocol::NtStatus queuedStatus);

    std::shared_ptr<Connection> connection_;
    std::shared_ptr<driver::StreamPin> pin_;
    std::map<uint64_t, std::unique_ptr<HostFrame>> frames_; // by request id, until ejected
    bool removed_ = false;                                  // the device went under this connection's pin
};

} // namespace headset::host
