#pragma once
// A flat menu exported on the session bus as a com.canonical.dbusmenu object,
// the way a StatusNotifierItem's host reads and draws it: a root (id 0)
// whose children are the entries, each with a label, enabled and shown. The
// menu never changes, so its layout revision stays 1 and no signal is sent.
// Runs on the bus thread of the item that owns it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <systemd/sd-bus.h>

#include "platform/StatusNotifierItem.h"

namespace headset::platform {

class DbusMenu {
public:
    using Entries = std::vector<StatusNotifierItem::MenuEntry>;

    // entries and onChosen outlive the menu; onChosen runs with an entry's id
    // when the host reports it clicked.
    DbusMenu(const Entries& entries, std::function<void(int)> onChosen);
    ~DbusMenu();
    DbusMenu(const DbusMenu&) = delete;
    DbusMenu& operator=(const DbusMenu&) = delete;

    // Exports the menu at path; negative errno on failure.
    int exportOn(sd_bus* bus, const char* path);

    // What the bus handlers call.
    int appendLayout(sd_bus_message* reply, int id, int depth, char** propertyNames) const;
    int appendProperties(sd_bus_message* reply, int id, char** propertyNames) const;
    int appendProperty(sd_bus_message* reply, int id, const std::string& name) const;
    bool exists(int id) const;
    // The root's and every entry's.
    std::vector<int32_t> ids() const;
    void event(int id, const std::string& eventId) const;

private:
    const StatusNotifierItem::MenuEntry* find(int id) const;

    const Entries& entries_;
    std::function<void(int)> onChosen_;
    sd_bus_slot* slot_ = nullptr;
};

} // namespace headset::platform
