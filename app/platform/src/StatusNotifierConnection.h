#pragma once
// The StatusNotifierItem's side of the session bus: the connection, the
// exported item and menu objects, the registration with the watcher (and
// again whenever a watcher appears), and the thread that serves the bus.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <systemd/sd-bus.h>

#include "DbusMenu.h"
#include "posix/UniqueFd.h"
#include "platform/StatusNotifierItem.h"

namespace headset::platform {

class StatusNotifierConnection {
public:
    // description and events outlive the connection.
    StatusNotifierConnection(const StatusNotifierItem::Description& description,
                             const StatusNotifierItem::Events& events);
    // Stops the thread, then closes the connection: the bus drops the name
    // and with it the watcher's entry.
    ~StatusNotifierConnection();
    StatusNotifierConnection(const StatusNotifierConnection&) = delete;
    StatusNotifierConnection& operator=(const StatusNotifierConnection&) = delete;

    // Connects, exports, registers when a watcher runs, and starts serving.
    // Negative errno on failure, with what failed in error.
    int open(std::string& error);
    bool hostPresent() const { return hostPresent_.load(); }
    const std::string& busName() const { return name_; }

    // What the bus handlers call (bus thread).
    int appendItemProperty(sd_bus_message* reply, const char* property) const;
    void activated(int x, int y) const;
    void contextMenuRequested(int x, int y) const;
    void watcherOwnerChanged(bool present);
    void registrationAnswered(bool registered);
    void hostPropertyAnswered(bool known, bool present);
    void hostRegistered();
    void hostUnregistered();

private:
    void registerAsync();
    void askForHostAsync();
    void setHostPresent(bool present);
    void serve();

    const StatusNotifierItem::Description& description_;
    const StatusNotifierItem::Events& events_;
    DbusMenu menu_;
    std::vector<uint8_t> iconBytes_; // the icon as the protocol carries it: ARGB, most significant byte first
    std::string name_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* itemSlot_ = nullptr;
    sd_bus_slot* ownerMatch_ = nullptr;
    sd_bus_slot* hostRegisteredMatch_ = nullptr;
    sd_bus_slot* hostUnregisteredMatch_ = nullptr;
    sd_bus_slot* registerCall_ = nullptr;
    sd_bus_slot* hostCall_ = nullptr;
    std::atomic<bool> hostPresent_{false};
    posix::UniqueFd wakeFd_;
    std::thread thread_;
};

} // namespace headset::platform
