#pragma once
// Publication of a device for other processes, standing in for device
// interface registration: a folder per device under
// <runtime dir>/velorcn/devices holding "device.info" and one listening
// SOCK_SEQPACKET socket per reference string (the layout, the names and
// device.info's text come from discovery/, which the clients read with). The folder is assembled under
// a hidden name and renamed into place, so a client never sees half a
// device; unpublishing removes device.info first.
#include <string>
#include <utility>
#include <vector>

#include "posix/UniqueFd.h"

namespace headset::host {

struct PublishedSocket {
    std::string referenceString;
    posix::UniqueFd fd; // listening, non-blocking
};

struct Publication {
    std::string folder; // empty when nothing is published
    std::vector<PublishedSocket> sockets;
};

class DevicePublisher {
public:
    // <runtime dir>/velorcn, created 0700 and checked to be a directory of
    // ours; with a "devices" folder inside.
    static bool preparePublishRoot(const std::string& runtimeDir, std::string& publishRoot, std::string& error);

    // A listening socket at `path` (0600). None with a reason on failure.
    static posix::UniqueFd listenAt(const std::string& path, std::string& error);
    // True when a process accepts connections on the socket at `path`.
    static bool someoneListens(const std::string& path);

    // Publishes one device. A folder of the same name left by a host that
    // died is replaced; one whose sockets still answer is refused.
    // `displayName` goes into device.info for clients that show the device.
    static bool publish(const std::string& publishRoot, const std::string& instanceId,
                        const std::vector<std::string>& interfacePaths, const std::string& displayName,
                        Publication& out, std::string& error);
    static void unpublish(Publication& publication);
};

} // namespace headset::host
