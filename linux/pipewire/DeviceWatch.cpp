#include "DeviceWatch.h"

#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "discovery/DeviceFolders.h"
#include "discovery/HostSocket.h"
#include "protocol/PinWire.h"

namespace headset::pwbridge {

namespace {

// A folder appearing or going inside a watched one, or the watched folder
// itself going (a host's runtime folder removed at logout).
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR;

bool sameDevices(const std::vector<discovery::PublishedDevice>& a, const std::vector<discovery::PublishedDevice>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].folder != b[i].folder || a[i].instanceId != b[i].instanceId || a[i].displayName != b[i].displayName)
            return false;
    return true;
}

} // namespace

DeviceWatch::DeviceWatch(std::string runtimeDir) : runtimeDir_(std::move(runtimeDir)) {}

DeviceWatch::~DeviceWatch() = default;

bool DeviceWatch::open(std::string& error) {
    inotifyFd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotifyFd_) {
        error = std::string("inotify: ") + std::strerror(errno);
        return false;
    }
    watchFolders();
    return true;
}

void DeviceWatch::drainChanges() {
    // The events only say "look again"; which device changed is read from
    // the folders themselves.
    alignas(inotify_event) char buffer[4096];
    while (::read(inotifyFd_.get(), buffer, sizeof buffer) > 0) {
    }
    if (!hostFd_) return;
    char byte;
    const ssize_t got = ::recv(hostFd_.get(), &byte, 1, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        hostFd_.reset();
    }
}

void DeviceWatch::watchFolders() {
    // Adding a watch that exists already is harmless (same descriptor), and
    // one folder's watch must be there before the folder below it is read,
    // or a device published in between would be missed.
    for (const std::string& folder :
         {runtimeDir_, discovery::publishRoot(runtimeDir_), discovery::devicesFolder(runtimeDir_)})
        if (::inotify_add_watch(inotifyFd_.get(), folder.c_str(), kFolderEvents) < 0) break;
}

void DeviceWatch::followHost() {
    if (hostFd_.valid()) return;
    int error = 0;
    hostFd_ = discovery::connectToHost(
        discovery::publishRoot(runtimeDir_) + "/" + protocol::host::kHostControlSocket, error);
}

bool DeviceWatch::answers(const std::string& socketPath) {
    if (socketPath.empty()) return false;
    int error = 0;
    return discovery::connectToHost(socketPath, error).valid();
}

bool DeviceWatch::refresh() {
    drainChanges();
    watchFolders();
    followHost();
    std::vector<discovery::PublishedDevice> present;
    if (hostFd_.valid())
        for (discovery::PublishedDevice& d : discovery::driverDevices(runtimeDir_))
            if (answers(d.mainSocket())) present.push_back(std::move(d));
    if (sameDevices(present, devices_)) return false;
    devices_ = std::move(present);
    return true;
}

} // namespace headset::pwbridge
