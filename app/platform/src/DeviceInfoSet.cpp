/*
 * Reads the published devices from the runtime folder and offers them as filtered sets, with
 * accessors that copy a device's strings into caller buffers. Each query reads the folder afresh;
 * a set keeps its own copies of the records.
 */
#include "platform/DeviceInfoSet.h"

#include <algorithm>
#include <cstring>

#include "platform/RuntimeDirectory.h"
#include "platform/TextCompare.h"
#include "discovery/DeviceFolders.h"

namespace headset::platform {
namespace {

// required always gets the size with its terminator, so a call with a null buffer learns how much
// to allocate; example: "abc" needs 4, and capacity 3 fails.
CopyResult copyText(const std::string& text, char* buffer, size_t capacity, size_t* required) {
    const size_t needed = text.size() + 1;
    if (required) *required = needed;
    if (!buffer || capacity < needed) return CopyResult::InsufficientBuffer;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return CopyResult::Copied;
}

// Reads the devices folder; nullopt when it exists but cannot be listed.
std::optional<std::vector<PublishedDevice>> readDevices() {
    return discovery::listDevices(RuntimeDirectory::current());
}

} // namespace

bool DeviceInfoSet::parseDeviceInfo(std::string_view text, PublishedDevice& out) {
    return discovery::parseDeviceInfo(text, out);
}

std::optional<DeviceInfoSet> DeviceInfoSet::devicesWithInterface(std::string_view category) {
    auto devices = readDevices();
    // Only an unlistable folder gives nullopt; no matching device gives an empty set.
    if (!devices) return std::nullopt;
    DeviceInfoSet set;
    for (PublishedDevice& d : *devices)
        if (d.hasInterfaceOf(category)) set.devices_.push_back(std::move(d));
    return set;
}

std::optional<DeviceInfoSet> DeviceInfoSet::interfacesOfInstance(std::string_view category, std::string_view instanceId) {
    auto devices = readDevices();
    if (!devices) return std::nullopt;
    // Only the first device with that instance id, ignoring case, is kept, with its interfaces cut
    // to the category; it may end with none.
    for (PublishedDevice& d : *devices) {
        if (!equalsIgnoringCase(d.instanceId, instanceId)) continue;
        std::erase_if(d.interfaces,
                      [&](const DeviceInterfaceRecord& i) { return !equalsIgnoringCase(i.category, category); });
        DeviceInfoSet set;
        set.devices_.push_back(std::move(d));
        return set;
    }
    return std::nullopt;
}

std::vector<PublishedDevice> DeviceInfoSet::allDevices() {
    auto devices = readDevices();
    // An unreadable folder looks the same as an empty one here.
    return devices ? std::move(*devices) : std::vector<PublishedDevice>{};
}

CopyResult DeviceInfoSet::serviceName(size_t device, char* buffer, size_t capacity, size_t* required) const {
    if (device >= devices_.size()) return CopyResult::NoSuchItem;
    return copyText(devices_[device].service, buffer, capacity, required);
}

CopyResult DeviceInfoSet::instanceId(size_t device, char* buffer, size_t capacity, size_t* required) const {
    if (device >= devices_.size()) return CopyResult::NoSuchItem;
    return copyText(devices_[device].instanceId, buffer, capacity, required);
}

CopyResult DeviceInfoSet::interfacePath(size_t index, char* buffer, size_t capacity, size_t* required) const {
    // Indexes only the first device's interfaces, which suits the single-device sets built by
    // interfacesOfInstance.
    if (devices_.empty() || index >= devices_.front().interfaces.size()) return CopyResult::NoSuchItem;
    return copyText(devices_.front().interfaces[index].path, buffer, capacity, required);
}

} // namespace headset::platform
