#pragma once
// Kernel event objects. `SignalTarget` is anything a driver may hold a
// reference to and signal: an event of its own, or an event object that a
// caller handed over by handle (the link event).
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace headset::kernel {

class SignalTarget {
public:
    virtual ~SignalTarget() = default;
    // Must not block: it is called at dispatch level with a spin lock held.
    virtual void signal() = 0;
};

class KernelEvent : public SignalTarget {
public:
    enum class Reset { Automatic,
                       Manual };
    explicit KernelEvent(Reset reset = Reset::Automatic, bool initiallySignalled = false);

    void signal() override;
    void clear();
    bool isSignalled() const;
    // Waits up to timeoutMs (negative = forever); true when signalled. An
    // automatic-reset event is cleared by the wait that sees it.
    bool wait(int64_t timeoutMs = -1);
    // How many times signal() was called; lets tests check "exactly once".
    uint64_t signalCount() const;

private:
    const Reset reset_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_;
    uint64_t signalCount_ = 0;
};

} // namespace headset::kernel
