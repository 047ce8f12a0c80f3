/*
 * Drops diagnostics above a process-wide maximum level (Warning by default) and prints the rest to
 * standard error with a level word.
 */
#include "kernel/KernelLog.h"

#include <atomic>
#include <cstdio>

namespace headset::kernel {

namespace {
std::atomic<int> gMaximum{static_cast<int>(LogLevel::Warning)};
const char* const kPrefix[] = {"error", "warning", "info", "trace"};
} // namespace

void setKernelLogLevel(LogLevel maximum) { gMaximum.store(static_cast<int>(maximum), std::memory_order_relaxed); }

void kernelLog(LogLevel level, const char* format, ...) {
    if (static_cast<int>(level) > gMaximum.load(std::memory_order_relaxed)) return;
    char line[512];
    va_list args;
    va_start(args, format);
    // Messages longer than 511 characters are cut short.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // kPrefix follows the LogLevel order, so the enum value indexes it directly.
    std::fprintf(stderr, "velorcn %s: %s\n", kPrefix[static_cast<int>(level)], line);
}

} // namespace headset::kernel
