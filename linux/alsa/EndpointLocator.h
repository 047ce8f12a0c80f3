#pragma once
// Finds the headset the way velorctl does (the devices the driver host
// publishes in the runtime folder) and learns what its streaming pins
// carry now: the device's rate, and the length of its audio block, which
// bounds the smallest frame a pin can be fed without gaps.
#include <cstdint>
#include <string>

#include "discovery/PublishedDevice.h"

namespace headset::alsaplugin {

struct Endpoint {
    std::string deviceFolder;
    std::string mainSocket;    // the main filter: the streaming pins
    std::string controlSocket; // the control filter: device state
    uint32_t rate = 0;         // Hz
    uint32_t blockFrames = 0;  // frames the mixer moves per block, rounded up
};

class EndpointLocator {
public:
    // `configured` (from the PCM's configuration) wins; then
    // VELORCN_RUNTIME_DIR, then velorctl's default ($XDG_RUNTIME_DIR, else
    // /tmp/velorcn-<uid>).
    static std::string runtimeDir(const std::string& configured);
    // The first published device and its state; false with a reason a
    // person can act on.
    static bool locate(const std::string& runtimeDir, Endpoint& out, std::string& error);
    // The same for a device already found (one request on its control
    // socket, answered at once by a running host).
    static bool describe(const discovery::PublishedDevice& device, Endpoint& out, std::string& error);
};

} // namespace headset::alsaplugin
