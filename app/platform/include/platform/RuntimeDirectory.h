#pragma once
// Where the driver host publishes its devices. In order of precedence: a
// folder set with setOverride (the application's --runtime-dir), the
// environment variable VELORCN_RUNTIME_DIR, $XDG_RUNTIME_DIR, and finally
// /tmp/velorcn-<uid> (the last three as every client finds them, see
// discovery/DeviceFolders.h).
#include <string>

namespace headset::platform {

class RuntimeDirectory {
public:
    static std::string current();
    // An empty folder name removes the override.
    static void setOverride(const std::string& folder);
    // <runtime dir>/velorcn/devices: one folder per published device.
    static std::string devicesFolder();
};

} // namespace headset::platform
