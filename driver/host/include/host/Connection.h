#pragma once
// One client connection = one open handle on a filter of a device (or on
// the host's control socket). Owns the socket, the connection's handle table
// and its pending device-control requests.
//
// Threads: the event loop receives and closes; workers run requests and
// cancel routines may complete them from any thread; the pin service sends
// pin completions. Sends are serialised by sendMutex_ so datagrams never
// interleave. The socket descriptor is closed only by the destructor, after
// every request that could still send on it has gone.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/ConnectionHandles.h"
#include "host/HostMessage.h"
#include "kernel/IoRequest.h"
#include "posix/UniqueFd.h"
#include "protocol/NtStatus.h"

namespace headset::driver {
class Driver;
}

namespace headset::host {

class PluggedDevice;
class Connection;

// The one request record of a connection's inline exchanges (LINK_READ,
// LINK_WRITE, LINK_START, LINK_STOP), made with the connection and reused
// for each of them, so the real-time dispatching thread that runs them
// allocates nothing: the input and the output share one buffer of a
// datagram's size, and the IoRequest is built in place over it.
//
// Dispatching thread only. The exchange commands complete before the driver
// returns (they never park), so the record is free again after each call.
class InlineExchange {
public:
    static constexpr size_t kBufferBytes = protocol::host::kMaxDatagram;

    InlineExchange();
    // False when the request's input and output do not fit in the buffer
    // (the caller takes the ordinary path then).
    bool fits(const HostMessage& message) const;
    // Copies the input in, clears the output and builds the IoRequest.
    kernel::IoRequest& prepare(const HostMessage& message, kernel::CallerHandles* caller,
                               kernel::IoRequest::CompletionSink sink, void* context);
    uint64_t id() const { return id_; }
    bool answered() const { return answered_; }
    const uint8_t* output() const { return output_; }
    size_t outputLength() const { return outputLength_; }

private:
    std::unique_ptr<uint8_t[]> buffer_;
    std::optional<kernel::IoRequest> io_;
    uint64_t id_ = 0;
    bool answered_ = true; // the client waits for a completion
    uint8_t* output_ = nullptr;
    size_t outputLength_ = 0;
};

// A device-control request in flight: its buffers (the driver works on them
// in place) and the IoRequest over them.
struct PendingRequest {
    PendingRequest(std::shared_ptr<Connection> owner, uint64_t requestId, bool wantsCompletion, uint32_t code,
                   const uint8_t* in, size_t inLength, size_t outLength);
    std::shared_ptr<Connection> connection; // cleared when the request is forgotten
    const uint64_t id;
    const bool answered; // the client waits for a completion
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    std::unique_ptr<kernel::IoRequest> io;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    static constexpr size_t kMaxPending = 64;

    Connection(posix::UniqueFd fd, SocketKind kind, std::shared_ptr<PluggedDevice> device);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd() const { return fd_.get(); }
    SocketKind kind() const { return kind_; }
    const std::shared_ptr<PluggedDevice>& device() const { return device_; }
    ConnectionHandles& handles() { return handles_; }
    bool closed() const { return closed_.load(); }

    // Registers a new request. Null (and nothing registered) when the id is
    // already pending (`duplicate` set: a protocol error) or the connection
    // has kMaxPending requests or is closed.
    std::shared_ptr<PendingRequest> admit(const HostMessage& message, bool& duplicate);
    enum class InlineResult {
        Ran,       // completed, its completion sent
        Duplicate, // the id is still pending (a protocol error)
        NotInline, // larger than the record: take the ordinary path
    };
    // Runs an exchange command of the link at once on the calling thread
    // (the dispatching thread) in the connection's preallocated record:
    // nothing is allocated on the way from the datagram to its completion.
    InlineResult runExchange(const HostMessage& message, driver::Driver& driver);

    // Cancels one pending request (a Cancel message); unknown ids are
    // ignored, since the request may just have completed.
    void cancel(uint64_t id);
    // Cancels every pending request (their completions are still sent).
    void cancelAll();
    // Cancels every pending request and keeps further sends from reaching
    // the peer. Idempotent.
    void close();

    // Sends one completion; false when the peer is gone or not reading (the
    // connection is shut down then).
    bool sendCompletion(uint16_t type, uint64_t id, protocol::NtStatus status, const uint8_t* output,
                        size_t outputLength);

private:
    static void onComplete(kernel::IoRequest& request, void* context);
    static void onExchangeComplete(kernel::IoRequest& request, void* context);
    void forget(uint64_t id);

    const posix::UniqueFd fd_;
    const SocketKind kind_;
    const std::shared_ptr<PluggedDevice> device_;
    ConnectionHandles handles_;
    std::atomic<bool> closed_{false};
    std::mutex mutex_; // guards pending_
    std::map<uint64_t, std::shared_ptr<PendingRequest>> pending_;
    std::mutex sendMutex_;
    InlineExchange exchange_; // dispatching thread only
};

} // namespace headset::host
