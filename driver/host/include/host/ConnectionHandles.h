#pragma once
// The handle table of one client connection, as far as the driver may use
// it: LINK_OPEN's 64-bit handle value maps to the eventfd that came with it.
// A handle stays valid until the connection closes; the same value sent
// again with a new eventfd replaces the old one.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "host/EventFdSignal.h"
#include "kernel/IoRequest.h"

namespace headset::host {

class ConnectionHandles : public kernel::CallerHandles {
public:
    static constexpr size_t kMaxHandles = 16;

    // Takes `fd` whatever the outcome. False (fd closed) when the value is
    // 0, the fd is not an eventfd, or the table is full.
    bool add(uint64_t handle, posix::UniqueFd fd);
    std::shared_ptr<kernel::SignalTarget> referenceEvent(uint64_t handle) override;
    void clear();

private:
    std::mutex mutex_;
    std::map<uint64_t, std::shared_ptr<EventFdSignal>> events_;
};

} // namespace headset::host
