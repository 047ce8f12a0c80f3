#pragma once
// One request in flight on a device handle: the overlapped block. The caller
// owns it and the buffers it names; both must stay alive until the request
// has finished (inFlight() false). When it finishes, its status and the byte
// count are set, the completion event (if any) is signalled and waiters wake.
//
// Destroying a request that is still in flight abandons it: the host is asked
// to cancel it and its output buffer is never written again.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "protocol/NtStatus.h"

namespace headset::platform {

class AutoResetEvent;
class Connection;

class IoRequest {
public:
    explicit IoRequest(AutoResetEvent* completionEvent = nullptr) : event_(completionEvent) {}
    ~IoRequest();
    IoRequest(const IoRequest&) = delete;
    IoRequest& operator=(const IoRequest&) = delete;

    bool inFlight() const { return inFlight_.load(std::memory_order_acquire); }
    // STATUS_PENDING while in flight, else the completion's status.
    protocol::NtStatus status() const { return static_cast<protocol::NtStatus>(status_.load(std::memory_order_acquire)); }
    // Output bytes the completion carried (copied up to the buffer's size).
    uint32_t bytesReturned() const { return bytes_.load(std::memory_order_acquire); }

    // Waits until the request has finished and returns its status.
    protocol::NtStatus wait();
    // False when the request is still in flight after the time-out.
    bool waitFor(std::chrono::milliseconds timeout);

private:
    friend class Connection;
    // Called by the connection with its lock held.
    void finish(protocol::NtStatus status, uint32_t bytes, bool signalEvent);

    AutoResetEvent* const event_;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::atomic<bool> inFlight_{false};
    std::atomic<uint32_t> status_{static_cast<uint32_t>(protocol::NtStatus::Success)};
    std::atomic<uint32_t> bytes_{0};

    // Guarded by the issuing connection's lock while in flight.
    std::shared_ptr<Connection> connection_;
    IoRequest* prev_ = nullptr;
    IoRequest* next_ = nullptr;
    uint64_t id_ = 0;
    uint8_t* output_ = nullptr;
    uint32_t outputCapacity_ = 0;
};

} // namespace headset::platform
