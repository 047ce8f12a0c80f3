#include "platform/SchedulingPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace headset::platform {
namespace {

// Below the top of the range so that the kernel's own real-time threads
// (watchdogs, interrupt threads) still preempt audio.
int timeCriticalPriority() {
    const int top = sched_get_priority_max(SCHED_FIFO);
    const int bottom = sched_get_priority_min(SCHED_FIFO);
    return top - 10 > bottom ? top - 10 : top;
}

bool tryFifo(pthread_t thread) {
    sched_param param{};
    param.sched_priority = timeCriticalPriority();
    return pthread_setschedparam(thread, SCHED_FIFO, &param) == 0;
}

// Lowers the nice value of one thread (or of the process, who = 0 with
// PRIO_PROCESS) as far as the system lets us, trying the strongest first.
void bestNice(int which, id_t who) {
    for (int nice = -20; nice < 0; nice += 5)
        if (setpriority(which, who, nice) == 0) return;
}

} // namespace

void raiseCurrentThreadToTimeCritical() {
    if (tryFifo(pthread_self())) return;
    bestNice(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

void raiseThreadToTimeCritical(std::thread& thread) {
    if (!thread.joinable()) return;
    // Without real-time scheduling the thread raises its own nice value when
    // it starts; another thread's id is not reachable from here.
    tryFifo(thread.native_handle());
}

void raiseProcessToRealtimeClass() { bestNice(PRIO_PROCESS, static_cast<id_t>(getpid())); }

void raiseProcessToHighClass() {
    const auto main = static_cast<id_t>(getpid());
    const int now = getpriority(PRIO_PROCESS, main);
    for (int nice = -10; nice < 0 && nice < now; nice += 5)
        if (setpriority(PRIO_PROCESS, main, nice) == 0) return;
}

} // namespace headset::platform
