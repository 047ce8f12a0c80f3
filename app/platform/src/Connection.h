#pragma once
// One open handle on the host: a SOCK_SEQPACKET connection, the requests in
// flight on it (an intrusive list, so issuing a request allocates nothing)
// and a service thread that receives completions and hands them to their
// requests by id.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "posix/UniqueFd.h"
#include "protocol/NtStatus.h"

namespace headset::platform {

class AutoResetEvent;
class IoRequest;

class Connection : public std::enable_shared_from_this<Connection> {
public:
    static std::shared_ptr<Connection> connect(const std::string& socketPath, protocol::NtStatus* failure);
    explicit Connection(posix::UniqueFd fd);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // STATUS_PENDING when the request went out; any other value means it
    // was never sent and is not in flight.
    protocol::NtStatus issue(IoRequest& request, uint32_t controlCode, const void* input, uint32_t inputLength,
                             void* output, uint32_t outputLength, const AutoResetEvent* handOver);
    // Sends a request whose completion nobody waits for: the host runs it
    // in order with the connection's other requests and answers nothing,
    // whatever its status. STATUS_SUCCESS when it went out.
    protocol::NtStatus post(uint32_t controlCode, const void* input, uint32_t inputLength);
    // Sends a Cancel for the request; false when it is not in flight here.
    bool cancel(IoRequest& request);
    // The request is going away while in flight: forget it, ask the host to cancel it.
    void abandon(IoRequest& request);

    // Closes the handle: the host sees the connection end (and cancels what
    // it holds); requests still in flight here finish with STATUS_CANCELLED.
    // True when this call closed it.
    bool close();
    bool isClosed() const { return closed_.load(std::memory_order_acquire); }

    void raiseServicePriority();

private:
    bool startService();
    void serviceLoop();
    void deliver(const uint8_t* datagram, size_t size);
    void finishAll(protocol::NtStatus status);
    void unlink(IoRequest& request);
    bool sendRequest(uint16_t type, uint64_t id, uint32_t controlCode, const void* input, uint32_t inputLength,
                     uint32_t outputLength, int passedDescriptor, uint32_t flags = 0);

    const posix::UniqueFd fd_;
    std::atomic<bool> closed_{false};   // closed by our side
    std::atomic<bool> peerGone_{false}; // the host ended the connection
    std::mutex lock_;                   // guards the list, ids, and request fields while in flight
    IoRequest* head_ = nullptr;
    uint64_t nextId_ = 1;
    std::mutex closeLock_; // one closer joins the service thread
    std::thread service_;
    std::vector<uint8_t> receiveBuffer_; // service thread only
};

} // namespace headset::platform
