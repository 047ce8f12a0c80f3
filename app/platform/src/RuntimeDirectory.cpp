/*
 * Names the runtime folder device data is read from: a process-wide override when one is set,
 * otherwise the discovery default.
 */
#include "platform/RuntimeDirectory.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "discovery/DeviceFolders.h"

namespace headset::platform {
namespace {

std::mutex& overrideLock() {
    static std::mutex m;
    return m;
}
std::string& overrideFolder() {
    static std::string folder;
    return folder;
}

} // namespace

std::string RuntimeDirectory::current() {
    {
        std::lock_guard<std::mutex> lock(overrideLock());
        if (!overrideFolder().empty()) return overrideFolder();
    }
    return discovery::defaultRuntimeDir();
}

// An empty folder clears the override, since current() only honours a non-empty one.
void RuntimeDirectory::setOverride(const std::string& folder) {
    std::lock_guard<std::mutex> lock(overrideLock());
    overrideFolder() = folder;
}

std::string RuntimeDirectory::devicesFolder() {
    return discovery::devicesFolder(current());
}

} // namespace headset::platform
