#pragma once
// The name a thread shows to the system's tools (top -H, /proc/<pid>/task,
// perf): at most 15 characters, longer names are cut.
#include <thread>

namespace headset::platform {

void nameThread(std::thread& thread, const char* name);

} // namespace headset::platform
