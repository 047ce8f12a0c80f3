/*
 * Keeps a connection's map from client-chosen handle numbers to eventfd signals under one mutex:
 * add registers a descriptor the client passed, referenceEvent hands the driver a shared
 * reference, clear drops all.
 */
#include "host/ConnectionHandles.h"

namespace headset::host {

bool ConnectionHandles::add(uint64_t handle, posix::UniqueFd fd) {
    if (handle == 0 || !EventFdSignal::isEventFd(fd.get())) return false;
    auto event = std::make_shared<EventFdSignal>(std::move(fd));
    std::lock_guard<std::mutex> guard(mutex_);
    // Replacing a handle already present is allowed even at the cap; only a new handle past
    // kMaxHandles is refused.
    if (events_.size() >= kMaxHandles && !events_.count(handle)) return false;
    events_[handle] = std::move(event);
    return true;
}

std::shared_ptr<kernel::SignalTarget> ConnectionHandles::referenceEvent(uint64_t handle) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = events_.find(handle);
    return it == events_.end() ? nullptr : it->second;
}

void ConnectionHandles::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.clear();
}

} // namespace headset::host
