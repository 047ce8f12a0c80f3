#pragma once
// An auto-reset event: signal() sets it, a wait that sees it set clears it
// and returns, so several signals before a wait wake it once. Backed by an
// eventfd, so the driver host can hold it too: the descriptor travels with a
// request as SCM_RIGHTS and the host signals it by writing 1.
#include <chrono>
#include <cstdint>

#include "posix/UniqueFd.h"

namespace headset::platform {

class AutoResetEvent {
public:
    AutoResetEvent(); // created unsignalled
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    // False when the system gave no descriptor; every operation then fails.
    bool valid() const { return fd_.valid(); }

    void signal();
    // Waits until signalled and clears the event; false only for an invalid event.
    bool wait();
    // False on time-out (the event stays as it was).
    bool waitFor(std::chrono::milliseconds timeout);
    // Clears the event; true when it was set.
    bool tryWait();

    // The descriptor handed to the host beside a request.
    int descriptor() const { return fd_.get(); }
    // A nonzero value, unique in the process, that names this event inside a
    // request (the host registers the descriptor under it). Below 2^31, so a
    // 32-bit handle field with its sign extension carries it unchanged.
    uint32_t handleValue() const { return handle_; }

private:
    posix::UniqueFd fd_;
    uint32_t handle_ = 0;
};

} // namespace headset::platform
