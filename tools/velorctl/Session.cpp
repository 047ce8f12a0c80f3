/*
 * Resolves which socket a velorctl command connects to. `findDevice` takes the first device
 * `driverDevices` returns. The open helpers then connect to its control or main filter socket, or
 * to the host's control socket under the publish root. Each failure prints one line to stderr and
 * returns false.
 */
#include "Session.h"

#include <cstdio>

#include "discovery/DeviceFolders.h"
#include "protocol/NtStatus.h"
#include "protocol/PinWire.h"

namespace headset::velorctl {

bool Session::findDevice(discovery::PublishedDevice& out) {
    auto devices = discovery::driverDevices(runtimeDir_);
    if (devices.empty()) {
        std::fprintf(stderr, "velorctl: no headset published under %s\n", discovery::publishRoot(runtimeDir_).c_str());
        return false;
    }
    out = devices.front();
    return true;
}

bool Session::open(HostClient& client, const std::string& path) {
    std::string error;
    // An empty path means the device published no matching filter, so no connection is attempted.
    if (path.empty() || !client.connect(path, error)) {
        std::fprintf(stderr, "velorctl: %s\n", path.empty() ? "the device has no such filter" : error.c_str());
        return false;
    }
    return true;
}

bool Session::openControl(HostClient& client) {
    discovery::PublishedDevice d;
    return findDevice(d) && open(client, d.controlSocket());
}

bool Session::openMain(HostClient& client) {
    discovery::PublishedDevice d;
    return findDevice(d) && open(client, d.mainSocket());
}

bool Session::openHost(HostClient& client) {
    return open(client, discovery::publishRoot(runtimeDir_) + "/" + protocol::host::kHostControlSocket);
}

// Returns `kDriverSaidNo` so a command can report the refusal and exit in one statement.
int refused(const char* what, unsigned status) {
    std::fprintf(stderr, "velorctl: %s: %s (0x%08X)\n", what, protocol::statusName(static_cast<protocol::NtStatus>(status)),
                 status);
    return kDriverSaidNo;
}

} // namespace headset::velorctl
