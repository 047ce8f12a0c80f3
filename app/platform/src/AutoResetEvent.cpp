#include "platform/AutoResetEvent.h"

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace headset::platform {
namespace {
// Handle values look like the system's: multiples of 4, never 0.
std::atomic<uint32_t> nextHandle{0x100};
} // namespace

AutoResetEvent::AutoResetEvent()
    : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), handle_(nextHandle.fetch_add(4) & 0x7FFFFFFCu) {
    if (handle_ == 0) handle_ = nextHandle.fetch_add(4) & 0x7FFFFFFCu;
}

void AutoResetEvent::signal() {
    if (!fd_) return;
    const uint64_t one = 1;
    // A full counter (2^64 - 2 signals) is still "set"; nothing is lost.
    while (write(fd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool AutoResetEvent::tryWait() {
    if (!fd_) return false;
    uint64_t count = 0;
    for (;;) {
        if (read(fd_.get(), &count, sizeof count) == sizeof count) return true;
        if (errno != EINTR) return false;
    }
}

bool AutoResetEvent::wait() {
    if (!fd_) return false;
    for (;;) {
        // Asleep first, then cleared: a waiter mostly comes before the
        // signal (a stream thread done with its block), and a read first
        // would cost a system call that finds nothing.
        pollfd p{fd_.get(), POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) return false;
        // Another waiter may take the signal between poll and read; then wait again.
        if (tryWait()) return true;
    }
}

bool AutoResetEvent::waitFor(std::chrono::milliseconds timeout) {
    if (!fd_) return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (tryWait()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_.get(), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
    }
}

} // namespace headset::platform
