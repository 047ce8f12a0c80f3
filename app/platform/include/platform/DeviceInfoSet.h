#pragma once
// A snapshot of the devices the driver host has published, in the shape of a
// device-information set: devices are walked by index, their properties and
// interface paths are copied into caller buffers, and a size query tells how
// large a buffer must be.
//
// Each published device is a folder <runtime dir>/velorcn/devices/<name>/
// whose device.info names its service, instance id and interfaces (see
// discovery/PublishedDevice.h). Devices are listed in the order of their folder
// names, so "the first device" is the same on every walk.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/PublishedDevice.h"

namespace headset::platform {

// The device interface class of audio devices, written as the host writes
// categories.
constexpr std::string_view kAudioInterfaceCategory = "{6994AD04-93EF-11D0-A3CC-00A0C9223196}";

// What the host publishes of a device, read as every client reads it.
using DeviceInterfaceRecord = discovery::DeviceInterface;
using PublishedDevice = discovery::PublishedDevice;

enum class CopyResult {
    Copied,             // the text and its terminator were copied
    InsufficientBuffer, // nothing copied; *required names the size, terminator included
    NoSuchItem,         // the index is past the end of the set
};

class DeviceInfoSet {
public:
    // Present devices with at least one interface of the category. A missing
    // devices folder is an empty set (no host running); nullopt only when the
    // folder exists but cannot be read.
    static std::optional<DeviceInfoSet> devicesWithInterface(std::string_view category);
    // The interfaces of the category that one device instance exposes, as a
    // set of one device whose interfaces are walked with interfacePath.
    // nullopt when no present device has that instance id.
    static std::optional<DeviceInfoSet> interfacesOfInstance(std::string_view category, std::string_view instanceId);
    // Every present device with every interface, whatever its category.
    static std::vector<PublishedDevice> allDevices();

    size_t deviceCount() const { return devices_.size(); }
    const std::vector<PublishedDevice>& devices() const { return devices_; }

    CopyResult serviceName(size_t device, char* buffer, size_t capacity, size_t* required) const;
    CopyResult instanceId(size_t device, char* buffer, size_t capacity, size_t* required) const;
    // Interface `index` of the set's first device (the set of one instance).
    CopyResult interfacePath(size_t index, char* buffer, size_t capacity, size_t* required) const;

    // Parses one device.info text; false when it names no service or instance.
    static bool parseDeviceInfo(std::string_view text, PublishedDevice& out);

private:
    std::vector<PublishedDevice> devices_;
};

} // namespace headset::platform
