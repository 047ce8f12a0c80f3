#pragma once
// A few threads that run device-control requests off the socket thread.
// Some requests block (a raw control transfer waits up to 5 s for the
// headset; a rate change stops and restarts the engines), so they must not
// hold up the event loop or each other: with several workers a slow request
// occupies one thread and the others keep serving. Requests of one
// connection may therefore complete out of order, which the wire allows.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace headset::host {

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool(); // runs what is queued, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_; // guarded by mutex_
    bool stopping_ = false;                  // guarded by mutex_
    std::vector<std::thread> threads_;
};

} // namespace headset::host
