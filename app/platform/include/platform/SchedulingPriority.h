#pragma once
// Scheduling priority of threads and of the process. Real-time scheduling
// where the system grants it; otherwise the best it does grant; never an
// error, since a thread that runs at normal priority still runs correctly.
#include <thread>

namespace headset::platform {

// Time-critical: real-time FIFO scheduling at a high priority, else the
// lowest nice value the system allows.
void raiseCurrentThreadToTimeCritical();
void raiseThreadToTimeCritical(std::thread& thread);
// The real-time class for the process as a whole: the lowest nice value the
// system allows for the process.
void raiseProcessToRealtimeClass();
// The high (not real-time) class for the process: a moderately lower nice
// value for its main thread where the system allows one.
void raiseProcessToHighClass();

} // namespace headset::platform
