#pragma once
// The sink and the source of every present headset, as objects of this
// client in the PipeWire daemon: made from the device list, destroyed when
// a device leaves it. Made without linger, so the daemon also removes them
// when this process goes, whatever the reason.
#include <map>
#include <string>
#include <vector>

#include "NodeProperties.h"
#include "discovery/PublishedDevice.h"

struct pw_core;
struct pw_proxy;

namespace headset::pwbridge {

class HeadsetNodes {
public:
    HeadsetNodes(pw_core* core, std::string pcm);
    ~HeadsetNodes();
    HeadsetNodes(const HeadsetNodes&) = delete;
    HeadsetNodes& operator=(const HeadsetNodes&) = delete;

    // Makes the nodes of devices that arrived and destroys those of devices
    // that left; a device whose name changed gets new nodes.
    void follow(const std::vector<discovery::PublishedDevice>& devices);
    void clear();

private:
    struct DeviceNodes {
        std::string displayName;
        std::vector<pw_proxy*> nodes;
    };
    pw_proxy* create(const discovery::PublishedDevice& device, NodeRole role, uint32_t blockFrames);
    static void destroy(DeviceNodes& nodes);

    pw_core* core_;
    std::string pcm_;
    std::map<std::string, DeviceNodes> byFolder_;
};

} // namespace headset::pwbridge
