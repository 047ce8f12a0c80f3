#pragma once
// Finding the driver's devices the way device setup enumeration would: walk
// the folders the host publishes, read each device.info, and keep the
// devices whose service is the driver's (names compare case-insensitively).
#include <string>
#include <vector>

namespace velorctl {

struct PublishedDevice {
    std::string folder;
    std::string service;
    std::string instance;
    std::vector<std::string> interfaces;   // Windows-style paths
    std::vector<std::string> categories;

    // The socket that opens an interface path: its reference string (after
    // the last '\') names it. Empty for a path without one.
    std::string socketFor(const std::string& interfacePath) const;
    // The control filter: an audio interface with its reference string
    // replaced by "xmosctl", as the application reaches it.
    std::string controlSocket() const;
    // The main filter: the first interface that is not the control filter.
    std::string mainSocket() const;
};

class DeviceDirectory {
public:
    // $XDG_RUNTIME_DIR, else /tmp/velorcn-<uid>.
    static std::string defaultRuntimeDir();
    static std::string publishRoot(const std::string& runtimeDir);
    // Every published device of the driver's service, in folder-name order.
    static std::vector<PublishedDevice> list(const std::string& runtimeDir);
    static bool readInfo(const std::string& folder, PublishedDevice& out);
};

} // namespace velorctl
