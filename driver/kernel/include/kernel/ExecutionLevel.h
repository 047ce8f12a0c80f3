#pragma once
// The interrupt level a piece of driver code runs at. Request threads run at
// passive level; USB completions and the mixer run at dispatch level, where
// waiting and blocking transfers are not allowed. The level is per thread.

namespace headset::kernel {

enum class ExecutionLevel { Passive = 0,
                            Apc = 1,
                            Dispatch = 2 };

ExecutionLevel currentExecutionLevel();

// Raises the calling thread's level for a scope (the USB backend wraps every
// completion callback in one of these).
class ScopedExecutionLevel {
public:
    explicit ScopedExecutionLevel(ExecutionLevel level);
    ~ScopedExecutionLevel();
    ScopedExecutionLevel(const ScopedExecutionLevel&) = delete;
    ScopedExecutionLevel& operator=(const ScopedExecutionLevel&) = delete;

private:
    ExecutionLevel previous_;
};

} // namespace headset::kernel
