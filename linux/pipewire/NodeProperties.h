#pragma once
// The PipeWire nodes that make one headset a desktop's sink and source:
// each an adapter around PipeWire's own ALSA PCM node over our PCM, named
// after the device as the sound settings show it. Kept apart from the
// PipeWire calls so the names can be checked without a PipeWire daemon.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "discovery/PublishedDevice.h"

namespace headset::pwbridge {

enum class NodeRole { Sink,
                      Source };

using PropertyList = std::vector<std::pair<std::string, std::string>>;

struct NodeRoleTraits {
    NodeRole role;
    const char* factory; // SPA factory of PipeWire's ALSA plug-in
    const char* mediaClass;
    const char* namePrefix; // node.name = prefix + the device's folder name, cleaned
};

const NodeRoleTraits& traitsOf(NodeRole role);

// "K3 USB Gaming Headset" from device.info, else a generic name.
std::string shownName(const discovery::PublishedDevice& device);
// Letters, digits, '-' and '_' of the instance id, the rest as '_':
// a node name that survives every tool's quoting.
std::string nodeSuffix(const discovery::PublishedDevice& device);

// The properties of the adapter node for `role` over the ALSA PCM `pcm`,
// for a device whose mixer moves `blockFrames` per block (0: not known).
PropertyList nodeProperties(const discovery::PublishedDevice& device, NodeRole role, const std::string& pcm,
                            uint32_t blockFrames);

} // namespace headset::pwbridge
