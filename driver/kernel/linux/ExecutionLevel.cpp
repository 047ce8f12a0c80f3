/*
 * Tracks an execution level per thread; a scoped object can raise it but never lower it, and its
 * destructor restores the level it found.
 */
#include "kernel/ExecutionLevel.h"

namespace headset::kernel {

namespace {
thread_local ExecutionLevel tCurrentLevel = ExecutionLevel::Passive;
}

ExecutionLevel currentExecutionLevel() { return tCurrentLevel; }

ScopedExecutionLevel::ScopedExecutionLevel(ExecutionLevel level) : previous_(tCurrentLevel) {
    if (level > tCurrentLevel) tCurrentLevel = level;
}

ScopedExecutionLevel::~ScopedExecutionLevel() { tCurrentLevel = previous_; }

} // namespace headset::kernel
