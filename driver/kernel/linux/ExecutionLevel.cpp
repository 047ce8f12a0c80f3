#include "kernel/ExecutionLevel.h"

namespace kernel {

namespace {
thread_local ExecutionLevel tCurrentLevel = ExecutionLevel::Passive;
}

ExecutionLevel currentExecutionLevel() { return tCurrentLevel; }

ScopedExecutionLevel::ScopedExecutionLevel(ExecutionLevel level) : previous_(tCurrentLevel) {
    if (level > tCurrentLevel) tCurrentLevel = level;
}

ScopedExecutionLevel::~ScopedExecutionLevel() { tCurrentLevel = previous_; }

} // namespace kernel
