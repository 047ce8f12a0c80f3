#pragma once
// A client's event object as the driver holds it: an eventfd the client
// passed with LINK_OPEN. Signalling writes 1 to it. The descriptor is the
// host's own duplicate and is closed when the last reference goes (the link
// may keep it after the connection that brought it has closed).
#include "kernel/KernelEvent.h"
#include "posix/UniqueFd.h"

namespace headset::host {

class EventFdSignal : public kernel::SignalTarget {
public:
    explicit EventFdSignal(posix::UniqueFd fd) : fd_(std::move(fd)) {}

    // Called by the mixer with a spin lock held: never blocks. A counter the
    // client has driven to its maximum is left as it is (the client is
    // awake anyway).
    void signal() override;

    int fd() const { return fd_.get(); }

    // True when `fd` is an eventfd (the only kind of object a client may
    // hand over as its event).
    static bool isEventFd(int fd);

private:
    const posix::UniqueFd fd_;
};

} // namespace headset::host
