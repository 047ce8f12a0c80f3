#pragma once
// A StatusNotifierWatcher of the test's own on the session bus: it takes the
// watcher's name, records the items that register and says whether a host
// is there. It serves on a thread of its own, since the item under test asks
// it synchronously while it starts.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <systemd/sd-bus.h>

#include "posix/UniqueFd.h"

namespace headset::traytest {

class FakeWatcher {
public:
    explicit FakeWatcher(bool hostRegistered);
    // Gives the name up (the bus tells every item).
    ~FakeWatcher();

    // False when the name could not be taken.
    bool up() const { return up_; }
    // Waits until an item has registered count times in all.
    bool waitForRegistrations(size_t count);
    std::vector<std::string> registrations();
    // The host registers: the watcher's property turns true and it sends
    // StatusNotifierHostRegistered.
    void announceHost();

    // What the bus handlers call (watcher thread).
    void recordRegistration(const std::string& service);
    bool hostRegistered();

private:
    void serve();
    // Runs work on the watcher's thread and waits for it.
    void onBusThread(std::function<void()> work);

    sd_bus* bus_ = nullptr;
    sd_bus_slot* slot_ = nullptr;
    bool up_ = false;
    bool hostRegistered_;
    posix::UniqueFd wakeFd_;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> registrations_;
    std::vector<std::function<void()>> work_;
    std::thread thread_;
};

} // namespace headset::traytest
