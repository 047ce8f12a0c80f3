#pragma once
// A driver system thread with a priority (1..31 as the kernel counts; 31 is
// the highest real-time priority). The host maps it onto the best scheduling
// class the system grants.
#include <functional>
#include <thread>

namespace headset::kernel {

class SystemThread {
public:
    SystemThread() = default;
    ~SystemThread();
    SystemThread(const SystemThread&) = delete;
    SystemThread& operator=(const SystemThread&) = delete;

    // Starts body on a new thread. Allocates: call at passive level only.
    bool start(std::function<void()> body, int priority);
    // Waits for the thread to end (the body must have been told to return).
    void join();
    bool running() const { return thread_.joinable(); }

private:
    std::thread thread_;
};

// Sleeps the calling thread (passive level only).
void delayMilliseconds(unsigned ms);

} // namespace headset::kernel
