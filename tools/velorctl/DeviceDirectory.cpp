/*
 * Discovers published devices from the host's publish folder. `list` walks `<runtimeDir>/<publish
 * folder>/<devices folder>` and reads each subfolder's info file through `readInfo`. It keeps the
 * devices whose service matches the driver's name. `PublishedDevice` then maps its Windows-style
 * interface paths to socket files inside its own folder, choosing a control socket and a main
 * socket from the same interface list.
 */
#include "DeviceDirectory.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "protocol/HostWire.h"

namespace velorctl {

namespace fs = std::filesystem;
namespace wire = protocol::host;

namespace {

std::string referenceOf(const std::string& path) {
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

} // namespace

std::string PublishedDevice::socketFor(const std::string& interfacePath) const {
    const std::string reference = referenceOf(interfacePath);
    // Rejecting '/' and a leading '.' keeps the socket a plain file directly inside the device
    // folder; a path ending in `\wave` gives `<folder>/wave` plus the socket suffix.
    if (reference.empty() || reference.find('/') != std::string::npos || reference.front() == '.') return {};
    return folder + "/" + reference + wire::kSocketSuffix;
}

std::string PublishedDevice::controlSocket() const {
    for (const auto& path : interfaces) {
        const size_t slash = path.rfind('\\');
        if (slash == std::string::npos) continue;
        // Swaps each interface's reference for "xmosctl" and uses that path only if the device
        // also publishes it, so the first interface with such a sibling decides.
        const std::string control = path.substr(0, slash + 1) + "xmosctl";
        if (std::find(interfaces.begin(), interfaces.end(), control) != interfaces.end()) return socketFor(control);
    }
    return {};
}

std::string PublishedDevice::mainSocket() const {
    // Takes the first interface whose reference is not "xmosctl". If that path has no backslash,
    // the result is empty rather than moving on to the next interface.
    for (const auto& path : interfaces)
        if (referenceOf(path) != "xmosctl") return socketFor(path);
    return {};
}

std::string DeviceDirectory::defaultRuntimeDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return runtime;
    return "/tmp/velorcn-" + std::to_string(::getuid());
}

std::string DeviceDirectory::publishRoot(const std::string& runtimeDir) {
    return (fs::path(runtimeDir) / wire::kPublishFolder).string();
}

bool DeviceDirectory::readInfo(const std::string& folder, PublishedDevice& out) {
    std::ifstream file(fs::path(folder) / wire::kDeviceInfoFile);
    if (!file) return false;
    // Cleared only after the file opened, so a failed read leaves `out` untouched. Repeated
    // service or instance lines keep the last value, while interface and category lines accumulate
    // in file order.
    out = {};
    out.folder = folder;
    std::string line;
    while (std::getline(file, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string key = line.substr(0, space);
        const std::string value = line.substr(space + 1);
        if (key == "service") out.service = value;
        else if (key == "instance") out.instance = value;
        else if (key == "interface") out.interfaces.push_back(value);
        else if (key == "category") out.categories.push_back(value);
    }
    return true;
}

std::vector<PublishedDevice> DeviceDirectory::list(const std::string& runtimeDir) {
    std::vector<PublishedDevice> devices;
    std::error_code ec;
    std::vector<fs::path> folders;
    // The `error_code` overloads make a missing or unreadable devices folder yield an empty list
    // instead of throwing.
    for (const auto& entry : fs::directory_iterator(fs::path(publishRoot(runtimeDir)) / wire::kDevicesFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.front() != '.' && entry.is_directory(ec)) folders.push_back(entry.path());
    }
    // Directory iteration order is unspecified, so sorting gives a stable folder-name order.
    std::sort(folders.begin(), folders.end());
    for (const auto& f : folders) {
        PublishedDevice d;
        if (readInfo(f.string(), d) && strcasecmp(d.service.c_str(), wire::kServiceName) == 0)
            devices.push_back(std::move(d));
    }
    return devices;
}

} // namespace velorctl
