#pragma once
// What every velorctl command needs: the runtime folder, the device it
// talks to and a connection to one of its filters, and the exit codes.
#include <string>

#include "discovery/HostClient.h"
#include "discovery/PublishedDevice.h"

namespace headset::velorctl {

using discovery::Completion;
using discovery::HostClient;

enum Exit : int {
    kOk = 0,
    kDriverSaidNo = 1, // the request completed with a failure status
    kUsage = 2,
    kNoDevice = 3, // no device published, or its host does not answer
};

class Session {
public:
    explicit Session(std::string runtimeDir) : runtimeDir_(std::move(runtimeDir)) {}

    const std::string& runtimeDir() const { return runtimeDir_; }
    // Finds the first published device of the driver; prints why not.
    bool findDevice(discovery::PublishedDevice& out);
    // Connects to the device's control filter, its main filter, or the
    // host's control socket. Prints why not.
    bool openControl(HostClient& client);
    bool openMain(HostClient& client);
    bool openHost(HostClient& client);

private:
    bool open(HostClient& client, const std::string& path);
    std::string runtimeDir_;
};

// Prints "velorctl: <what>: <status name> (0x...)" for a refused request.
int refused(const char* what, unsigned status);

} // namespace headset::velorctl
