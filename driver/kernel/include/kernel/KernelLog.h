#pragma once
// Driver diagnostics (the debug print of a kernel driver). The host sends
// them to standard error; tests may silence them.
#include <cstdarg>

namespace headset::kernel {

enum class LogLevel { Error,
                      Warning,
                      Info,
                      Trace };

void kernelLog(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void setKernelLogLevel(LogLevel maximum);

} // namespace headset::kernel
