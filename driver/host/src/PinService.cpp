/*
 * Runs every pin request on one worker thread, so the per-connection endpoints in endpoints_ are
 * touched only there and need no lock of their own. Other threads post or enqueue jobs under
 * mutex_. The worker swaps the whole queue out, runs it unlocked, then pumps every endpoint so
 * that ejected frames get answered. While any frame is out, the worker also wakes each millisecond
 * to pump without waiting for a message.
 */
#include "host/PinService.h"

#include <pthread.h>

#include <chrono>
#include <future>
#include <vector>

#include "host/Connection.h"

namespace headset::host {

using protocol::host::PinMessage;

PinService::PinService() : thread_([this] { run(); }) { pthread_setname_np(thread_.native_handle(), "pin-service"); }

// Jobs already queued still run, because the worker stops only once stopping_ is set and the queue
// is empty.
PinService::~PinService() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PinService::enqueue(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

PinEndpoint& PinService::endpointFor(const std::shared_ptr<Connection>& connection) {
    // Endpoints are keyed by the connection's address and made on first use. Each endpoint holds
    // the shared connection.
    auto& slot = endpoints_[connection.get()];
    if (!slot) slot = std::make_unique<PinEndpoint>(connection);
    return *slot;
}

void PinService::post(const std::shared_ptr<Connection>& connection, const HostMessage& message) {
    const uint16_t type = message.type();
    const uint64_t id = message.id();
    const uint32_t argument = message.header.controlCode;
    const uint32_t outputLength = message.header.outputLength;
    // The input is copied because the message's buffer is not held past this call. The job also
    // captures the shared connection, which keeps it alive until the job runs.
    std::vector<uint8_t> input(message.input, message.input + message.inputLength);
    enqueue([this, connection, type, id, argument, outputLength, input = std::move(input)] {
        if (connection->closed()) return;
        PinEndpoint& e = endpointFor(connection);
        switch (static_cast<PinMessage>(type)) {
            case PinMessage::PinOpen: e.open(id, argument, input, outputLength); break;
            case PinMessage::PinSetState: e.setState(id, argument, outputLength); break;
            case PinMessage::PinSubmit: e.submit(id, input, outputLength); break;
            case PinMessage::PinClose: e.close(id); break;
        }
    });
}

void PinService::connectionClosed(const std::shared_ptr<Connection>& connection) {
    // The erase runs on the worker after any jobs queued earlier for this connection. Destroying
    // the endpoint closes its pin.
    enqueue([this, key = connection.get()] { endpoints_.erase(key); });
}

void PinService::closePinsOf(const PluggedDevice* device, bool surprise) {
    std::promise<void> done;
    // done is captured by reference, which holds because the caller waits below. If this were
    // called from the worker thread itself, the wait would never end.
    enqueue([this, device, surprise, &done] {
        for (auto& [key, e] : endpoints_) {
            if (e->device() != device) continue;
            if (surprise)
                e->deviceRemoved();
            else
                e->closePin();
        }
        done.set_value();
    });
    done.get_future().wait();
}

bool PinService::framesOut() const {
    for (const auto& [key, e] : endpoints_)
        if (e->hasFramesOut()) return true;
    return false;
}

void PinService::run() {
    for (;;) {
        std::deque<std::function<void()>> jobs;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto ready = [this] { return stopping_ || !jobs_.empty(); };
            // Only frames out on a pin (audio) need the frame-period turn; a
            // frame goes out with a message, which wakes the thread.
            if (framesOut())
                wake_.wait_for(lock, std::chrono::milliseconds(1), ready);
            else
                wake_.wait(lock, ready);
            // The jobs run after the lock is released, so enqueue from other threads never waits
            // on a running job.
            jobs.swap(jobs_);
            if (stopping_ && jobs.empty()) break;
        }
        for (auto& job : jobs) job();
        for (auto& [key, e] : endpoints_) e->pump();
    }
    // Destroying the endpoints here closes their pins and answers any frames still out.
    endpoints_.clear();
}

} // namespace headset::host
