/*
 * Implements a manual- or automatic-reset event on a mutex and condition variable: signal sets the
 * flag and counts the call, and wait blocks until the flag is set, then clears it for automatic
 * reset.
 */
#include "kernel/KernelEvent.h"

#include <chrono>

namespace headset::kernel {

KernelEvent::KernelEvent(Reset reset, bool initiallySignalled) : reset_(reset), signalled_(initiallySignalled) {}

void KernelEvent::signal() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
        ++signalCount_;
    }
    // Manual reset wakes every waiter; automatic reset wakes one, because that waiter clears the
    // flag.
    if (reset_ == Reset::Manual)
        cv_.notify_all();
    else
        cv_.notify_one();
}

void KernelEvent::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

bool KernelEvent::isSignalled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return signalled_;
}

bool KernelEvent::wait(int64_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return signalled_; };
    bool got;
    if (timeoutMs < 0) {
        cv_.wait(lock, ready);
        got = true;
    } else {
        got = cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    // Cleared under the same lock that checked the flag, so only one waiter takes each automatic
    // signal.
    if (got && reset_ == Reset::Automatic) signalled_ = false;
    return got;
}

uint64_t KernelEvent::signalCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return signalCount_;
}

} // namespace headset::kernel
