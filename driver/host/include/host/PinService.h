#pragma once
// The thread that drives every streaming-pin endpoint. Pin messages from
// the event loop are queued here and run in order; while a pin holds a
// client's frames, once a millisecond (the headset's frame period) the
// thread returns the frames the pins have ejected. Clients are paced by
// those returns: they keep a few frames in flight and send the next one when
// one comes back. With no frame out the thread sleeps until a message comes.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "host/HostMessage.h"
#include "host/PinEndpoint.h"

namespace headset::host {

class Connection;
class PluggedDevice;

class PinService {
public:
    PinService();
    ~PinService();
    PinService(const PinService&) = delete;
    PinService& operator=(const PinService&) = delete;

    // A pin message (already parsed) from a main-filter connection.
    void post(const std::shared_ptr<Connection>& connection, const HostMessage& message);
    // The connection has closed: its pin closes.
    void connectionClosed(const std::shared_ptr<Connection>& connection);
    // Closes every pin on `device` and returns when they are gone, so the
    // device context may be freed. On a surprise removal their clients'
    // frames complete with STATUS_DEVICE_REMOVED (see PinEndpoint).
    void closePinsOf(const PluggedDevice* device, bool surprise);

private:
    void enqueue(std::function<void()> job);
    void run();
    bool framesOut() const; // service thread only
    PinEndpoint& endpointFor(const std::shared_ptr<Connection>& connection);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_; // guarded by mutex_
    bool stopping_ = false;                  // guarded by mutex_
    // Service thread only.
    std::map<const Connection*, std::unique_ptr<PinEndpoint>> endpoints_;
    std::thread thread_;
};

} // namespace headset::host
