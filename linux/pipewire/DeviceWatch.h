#pragma once
// Which headsets a live driver host serves now, told as it changes: the
// bridge's view of the runtime folder. Everything it waits on is a file
// descriptor the caller polls:
//   - an inotify descriptor on the runtime folder, the publish root and the
//     devices folder (each watched once it exists), so a host that starts,
//     a device folder renamed into place and one removed all wake it;
//   - a connection to the host's control socket, held open while a host
//     runs: a host that dies without unpublishing (SIGKILL, a crash) leaves
//     its folders behind, and this connection's hang-up is how that is seen.
// A device counts as present while device.info lists it and its main
// socket answers; a folder left by a dead host never does.
#include <string>
#include <vector>

#include "discovery/PublishedDevice.h"
#include "posix/UniqueFd.h"

namespace headset::pwbridge {

class DeviceWatch {
public:
    explicit DeviceWatch(std::string runtimeDir);
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // Creates the inotify instance; false with a reason.
    bool open(std::string& error);

    int changeDescriptor() const { return inotifyFd_.get(); }
    // The connection to the running host, -1 while none runs.
    int hostDescriptor() const { return hostFd_.get(); }

    // Drains what woke the caller (either descriptor), watches folders that
    // appeared, and lists the present devices again. True when the list
    // differs from the last one.
    bool refresh();
    const std::vector<discovery::PublishedDevice>& devices() const { return devices_; }

private:
    void drainChanges();
    void watchFolders();
    void followHost();
    static bool answers(const std::string& socketPath);

    std::string runtimeDir_;
    posix::UniqueFd inotifyFd_;
    posix::UniqueFd hostFd_;
    std::vector<discovery::PublishedDevice> devices_;
};

} // namespace headset::pwbridge
