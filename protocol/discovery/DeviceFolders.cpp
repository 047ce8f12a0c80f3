/*
 * Works out the runtime folder and the publish and devices folders under it, then turns each
 * device folder into a PublishedDevice. listDevices names the device folders, skips hidden names,
 * sorts the rest so every walk sees the same order, and parses each folder's info file.
 * driverDevices keeps only those whose service matches the driver's service name.
 */
#include "discovery/DeviceFolders.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "protocol/HostWire.h"

namespace headset::discovery {

namespace {

// An unset variable and an empty one both give an empty string, so the callers fall through to the
// next source in either case.
std::string environmentValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

std::string defaultRuntimeDir() {
    std::string folder = environmentValue("VELORCN_RUNTIME_DIR");
    if (!folder.empty()) return folder;
    folder = environmentValue("XDG_RUNTIME_DIR");
    if (!folder.empty()) return folder;
    // The last fallback is keyed by the user id, so each user gets a folder of their own; uid 1000
    // gives "/tmp/velorcn-1000".
    return "/tmp/velorcn-" + std::to_string(static_cast<unsigned long>(::getuid()));
}

std::string publishRoot(const std::string& runtimeDir) {
    return runtimeDir + "/" + protocol::host::kPublishFolder;
}

std::string devicesFolder(const std::string& runtimeDir) {
    return publishRoot(runtimeDir) + "/" + protocol::host::kDevicesFolder;
}

std::optional<std::vector<PublishedDevice>> listDevices(const std::string& runtimeDir) {
    const std::string root = devicesFolder(runtimeDir);
    std::vector<PublishedDevice> devices;
    DIR* dir = ::opendir(root.c_str());
    if (!dir) {
        // errno is read straight after opendir fails. A missing path, or a path component that is
        // not a directory, means nothing has been published yet.
        if (errno == ENOENT || errno == ENOTDIR) return devices;
        return std::nullopt;
    }
    std::vector<std::string> names;
    // Names starting with '.' are skipped, which covers "." and ".." as well as hidden folders
    // still being assembled.
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        PublishedDevice d;
        d.folder = root + "/" + name;
        // A device that disappears while we walk is simply not listed.
        std::ifstream in(d.folder + "/" + protocol::host::kDeviceInfoFile);
        if (!in) continue;
        std::stringstream text;
        text << in.rdbuf();
        // A folder whose info text names no service or no instance is dropped, not reported.
        if (parseDeviceInfo(text.str(), d)) devices.push_back(std::move(d));
    }
    return devices;
}

std::vector<PublishedDevice> driverDevices(const std::string& runtimeDir) {
    // A read failure (nullopt) becomes an empty list here, so a caller of this function cannot
    // tell it apart from no devices.
    std::vector<PublishedDevice> devices = listDevices(runtimeDir).value_or(std::vector<PublishedDevice>{});
    std::erase_if(devices, [](const PublishedDevice& d) {
        return !equalsIgnoringCase(d.service, protocol::host::kServiceName);
    });
    return devices;
}

} // namespace headset::discovery
