#pragma once
// What the plug-and-play manager knows about a device before the driver
// starts it: its hardware ids (most specific first) and the name of the
// device's own registry key (its instance key).
#include <string>
#include <vector>

namespace headset::driver {

struct DeviceProperties {
    std::vector<std::string> hardwareIds;
    std::string deviceKeyName;
    // The device instance id ("USB\VID_3A7E&PID_4B03\0001"); the device's
    // interface paths are built from it.
    std::string instanceId;
};

} // namespace headset::driver
