#include "kernel/SystemThread.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>

namespace headset::kernel {

namespace {

// Kernel priorities 16..31 are the real-time band; map them onto SCHED_FIFO
// when the process may use it, and keep the default policy silently otherwise
// (an unprivileged host still runs, just without the guarantee).
void applyPriority(std::thread& t, int priority) {
    if (priority < 16) return;
    const int lo = sched_get_priority_min(SCHED_FIFO);
    const int hi = sched_get_priority_max(SCHED_FIFO);
    sched_param param{};
    param.sched_priority = std::clamp(lo + (priority - 16) * (hi - lo) / 15, lo, hi);
    pthread_setschedparam(t.native_handle(), SCHED_FIFO, &param);
}

} // namespace

SystemThread::~SystemThread() { join(); }

bool SystemThread::start(std::function<void()> body, int priority) {
    if (thread_.joinable()) return false;
    try {
        thread_ = std::thread(std::move(body));
    } catch (...) {
        return false;
    }
    applyPriority(thread_, priority);
    return true;
}

void SystemThread::join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void delayMilliseconds(unsigned ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

} // namespace headset::kernel
