#include "NodeProperties.h"

#include <cctype>

namespace headset::pwbridge {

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

PropertyList nodeProperties(const discovery::PublishedDevice& device, NodeRole role, const std::string& pcm,
                            uint32_t blockFrames) {
    const NodeRoleTraits& t = traitsOf(role);
    const std::string name = shownName(device);
    PropertyList props = {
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
        // Both endpoints run on the headset's one frame clock: said so,
        // PipeWire neither measures a drift between them nor resamples the
        // one that follows.
        {"clock.name", "api.alsa.velorcn." + nodeSuffix(device)},
        // The node is ours: it goes when this bridge disconnects or
        // destroys it, never outlives the device in the graph.
        {"object.linger", "false"},
    };
    if (blockFrames > 0) {
        // PipeWire times its ALSA nodes by their pointer, and the PCM moves
        // its pointer one ALSA period at a time as the pin gives frames back.
        // Periods of one mixer block make that pointer as smooth as the
        // headset itself; at PipeWire's own choice (1024) a sink driven at a
        // small quantum woke in bursts and its clients fell behind (gaps of
        // a block and more). Two blocks of headroom keep the pin fed across
        // the mixer's block steps.
        props.push_back({"api.alsa.period-size", std::to_string(blockFrames)});
        props.push_back({"api.alsa.headroom", std::to_string(2 * blockFrames)});
    }
    return props;
}

} // namespace headset::pwbridge
