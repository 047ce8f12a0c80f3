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
#include <vector>

#include "host/ConnectionHandles.h"
#include "host/HostMessage.h"
#include "kernel/IoRequest.h"
#include "protocol/NtStatus.h"

namespace host {

class PluggedDevice;
class Connection;

// A device-control request in flight: its buffers (the driver works on them
// in place) and the IoRequest over them.
struct PendingRequest {
    PendingRequest(std::shared_ptr<Connection> owner, uint64_t requestId, uint32_t code, const uint8_t* in,
                   size_t inLength, size_t outLength);
    std::shared_ptr<Connection> connection;   // cleared when the request is forgotten
    const uint64_t id;
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    std::unique_ptr<kernel::IoRequest> io;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    static constexpr size_t kMaxPending = 64;

    Connection(int fd, SocketKind kind, std::shared_ptr<PluggedDevice> device);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd() const { return fd_; }
    SocketKind kind() const { return kind_; }
    const std::shared_ptr<PluggedDevice>& device() const { return device_; }
    ConnectionHandles& handles() { return handles_; }
    bool closed() const { return closed_.load(); }

    // Registers a new request. Null (and nothing registered) when the id is
    // already pending (`duplicate` set: a protocol error) or the connection
    // has kMaxPending requests or is closed.
    std::shared_ptr<PendingRequest> admit(const HostMessage& message, bool& duplicate);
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
    void forget(uint64_t id);

    const int fd_;
    const SocketKind kind_;
    const std::shared_ptr<PluggedDevice> device_;
    ConnectionHandles handles_;
    std::atomic<bool> closed_{false};
    std::mutex mutex_;                                           // guards pending_
    std::map<uint64_t, std::shared_ptr<PendingRequest>> pending_;
    std::mutex sendMutex_;
};

} // namespace host
