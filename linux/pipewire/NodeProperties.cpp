#include "NodeProperties.h"

#include <cctype>

namespace pwbridge {

namespace {

const NodeRoleTraits kRoles[] = {
    {NodeRole::Sink, "api.alsa.pcm.sink", "Audio/Sink", "velorcn_output."},
    {NodeRole::Source, "api.alsa.pcm.source", "Audio/Source", "velorcn_input."},
};

constexpr const char* kFallbackName = "USB Audio Headset";

} // namespace

const NodeRoleTraits& traitsOf(NodeRole role) { return kRoles[role == NodeRole::Sink ? 0 : 1]; }

std::string shownName(const discovery::PublishedDevice& device) {
    return device.displayName.empty() ? kFallbackName : device.displayName;
}

std::string nodeSuffix(const discovery::PublishedDevice& device) {
    std::string suffix;
    for (char c : device.instanceId)
        suffix += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    return suffix;
}

PropertyList nodeProperties(const discovery::PublishedDevice& device, NodeRole role, const std::string& pcm) {
    const NodeRoleTraits& t = traitsOf(role);
    const std::string name = shownName(device);
    return {
        {"factory.name", t.factory},
        {"media.class", t.mediaClass},
        {"node.name", t.namePrefix + nodeSuffix(device)},
        {"node.description", name},
        {"node.nick", name},
        {"api.alsa.path", pcm},
        // The headset's pins carry stereo, left and right.
        {"audio.channels", "2"},
        {"audio.position", "[ FL FR ]"},
        {"device.description", name},
        {"device.icon-name", "audio-headset"},
        {"device.form-factor", "headset"},
        {"device.bus", "usb"},
        {"device.serial", device.instanceId},
        // The node is ours: it goes when this bridge disconnects or
        // destroys it, never outlives the device in the graph.
        {"object.linger", "false"},
    };
}

} // namespace pwbridge
