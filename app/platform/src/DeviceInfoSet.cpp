#include "platform/DeviceInfoSet.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/RuntimeDirectory.h"
#include "platform/TextCompare.h"
#include "protocol/HostWire.h"

namespace platform {
namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

CopyResult copyText(const std::string& text, char* buffer, size_t capacity, size_t* required) {
    const size_t needed = text.size() + 1;
    if (required) *required = needed;
    if (!buffer || capacity < needed) return CopyResult::InsufficientBuffer;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return CopyResult::Copied;
}

bool hasInterfaceOf(const PublishedDevice& d, std::string_view category) {
    return std::any_of(d.interfaces.begin(), d.interfaces.end(),
                       [&](const DeviceInterfaceRecord& i) { return equalsIgnoringCase(i.category, category); });
}

// Reads the devices folder; nullopt when it exists but cannot be listed.
std::optional<std::vector<PublishedDevice>> readDevices() {
    const std::string root = RuntimeDirectory::devicesFolder();
    std::vector<PublishedDevice> devices;
    DIR* dir = opendir(root.c_str());
    if (!dir) {
        if (errno == ENOENT || errno == ENOTDIR) return devices;
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        names.emplace_back(e->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        PublishedDevice d;
        d.folder = root + "/" + name;
        // A device that disappears while we walk is simply not listed.
        std::ifstream in(d.folder + "/" + protocol::host::kDeviceInfoFile);
        if (!in) continue;
        std::stringstream text;
        text << in.rdbuf();
        if (DeviceInfoSet::parseDeviceInfo(text.str(), d)) devices.push_back(std::move(d));
    }
    return devices;
}

} // namespace

bool DeviceInfoSet::parseDeviceInfo(std::string_view text, PublishedDevice& out) {
    out.service.clear();
    out.instanceId.clear();
    out.interfaces.clear();
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t space = line.find_first_of(" \t");
        if (space == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, space);
        const std::string value(trimmed(line.substr(space + 1)));
        if (key == "service") {
            out.service = value;
        } else if (key == "instance") {
            out.instanceId = value;
        } else if (key == "interface") {
            out.interfaces.push_back({value, {}});
        } else if (key == "category") {
            // A category line describes the interface line before it.
            if (!out.interfaces.empty() && out.interfaces.back().category.empty())
                out.interfaces.back().category = value;
        }
    }
    return !out.service.empty() && !out.instanceId.empty();
}

std::optional<DeviceInfoSet> DeviceInfoSet::devicesWithInterface(std::string_view category) {
    auto devices = readDevices();
    if (!devices) return std::nullopt;
    DeviceInfoSet set;
    for (PublishedDevice& d : *devices)
        if (hasInterfaceOf(d, category)) set.devices_.push_back(std::move(d));
    return set;
}

std::optional<DeviceInfoSet> DeviceInfoSet::interfacesOfInstance(std::string_view category, std::string_view instanceId) {
    auto devices = readDevices();
    if (!devices) return std::nullopt;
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
    if (devices_.empty() || index >= devices_.front().interfaces.size()) return CopyResult::NoSuchItem;
    return copyText(devices_.front().interfaces[index].path, buffer, capacity, required);
}

} // namespace platform
