#pragma once
// A spin lock for state that the audio completion path and request threads
// share. Held only around short copies; never nested (a second lock taken
// while one is held is a design error, see the lock notes on each owner).
//
// In a kernel the holder cannot be preempted; in the host process it can,
// and the completion path runs at real-time priority while request threads
// may not. So a waiter spins only briefly and then sleeps on the flag
// (futex), which lets a preempted holder of lower priority run and release.
#include <atomic>

namespace headset::kernel {

class SpinLock {
public:
    static constexpr int kSpinsBeforeSleeping = 256;

    void lock() {
        int spins = 0;
        while (flag_.exchange(true, std::memory_order_acquire)) {
            while (flag_.load(std::memory_order_relaxed)) {
                if (++spins < kSpinsBeforeSleeping) {
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                } else {
                    flag_.wait(true, std::memory_order_relaxed);
                }
            }
        }
    }
    bool tryLock() { return !flag_.exchange(true, std::memory_order_acquire); }
    void unlock() {
        flag_.store(false, std::memory_order_release);
        flag_.notify_one(); // cheap when nobody sleeps on the flag
    }

private:
    std::atomic<bool> flag_{false};
};

class SpinLockGuard {
public:
    explicit SpinLockGuard(SpinLock& l) : lock_(l) { lock_.lock(); }
    ~SpinLockGuard() { lock_.unlock(); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    SpinLock& lock_;
};

} // namespace headset::kernel
