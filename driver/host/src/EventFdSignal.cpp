#include "host/EventFdSignal.h"

#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace headset::host {

void EventFdSignal::signal() {
    // The descriptor shares its blocking mode with the client's, so it is
    // not switched to non-blocking; a write of 1 blocks only on a counter at
    // its maximum, which the zero-timeout poll rules out.
    pollfd p{fd_.get(), POLLOUT, 0};
    if (::poll(&p, 1, 0) != 1 || !(p.revents & POLLOUT)) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd_.get(), &one, sizeof one);
}

bool EventFdSignal::isEventFd(int fd) {
    char link[64];
    char target[64] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 && std::string(target, static_cast<size_t>(n)) == "anon_inode:[eventfd]";
}

} // namespace headset::host
