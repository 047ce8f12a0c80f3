#include "platform/RuntimeDirectory.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "protocol/HostWire.h"

namespace platform {
namespace {

std::mutex& overrideLock() {
    static std::mutex m;
    return m;
}
std::string& overrideFolder() {
    static std::string folder;
    return folder;
}

std::string environmentValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

std::string RuntimeDirectory::current() {
    {
        std::lock_guard<std::mutex> lock(overrideLock());
        if (!overrideFolder().empty()) return overrideFolder();
    }
    std::string folder = environmentValue("VELORCN_RUNTIME_DIR");
    if (!folder.empty()) return folder;
    folder = environmentValue("XDG_RUNTIME_DIR");
    if (!folder.empty()) return folder;
    return "/tmp/velorcn-" + std::to_string(static_cast<unsigned long>(getuid()));
}

void RuntimeDirectory::setOverride(const std::string& folder) {
    std::lock_guard<std::mutex> lock(overrideLock());
    overrideFolder() = folder;
}

std::string RuntimeDirectory::devicesFolder() {
    return current() + "/" + protocol::host::kPublishFolder + "/" + protocol::host::kDevicesFolder;
}

} // namespace platform
