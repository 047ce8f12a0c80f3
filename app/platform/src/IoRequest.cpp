#include "platform/IoRequest.h"

#include "Connection.h"
#include "platform/AutoResetEvent.h"

namespace headset::platform {

IoRequest::~IoRequest() {
    // Taking the connection's lock also waits for a completion that is being
    // delivered right now, so nothing touches this object afterwards.
    if (connection_) connection_->abandon(*this);
}

void IoRequest::finish(protocol::NtStatus status, uint32_t bytes, bool signalEvent) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_.store(bytes, std::memory_order_release);
        status_.store(static_cast<uint32_t>(status), std::memory_order_release);
        inFlight_.store(false, std::memory_order_release);
    }
    if (signalEvent && event_) event_->signal();
    // Woken after the lock is given back, so the waiter does not wake only to
    // sleep again on the lock (and to wake this thread once more at its
    // release). The request cannot be gone by now: the connection's lock,
    // held around every finish, is the one its destructor takes first.
    finished_.notify_all();
}

protocol::NtStatus IoRequest::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return !inFlight_.load(std::memory_order_acquire); });
    return status();
}

bool IoRequest::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return finished_.wait_for(lock, timeout, [this] { return !inFlight_.load(std::memory_order_acquire); });
}

} // namespace headset::platform
