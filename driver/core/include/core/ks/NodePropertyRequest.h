#pragma once
// A property request addressed to a topology node, as the host hands it on:
// which property, get / set / basic support, which node and channel, and the
// caller's value buffer (used in place, never beyond valueSize).
//
// On the wire the instance is KSNODEPROPERTY_AUDIO_CHANNEL (40 bytes:
// property set, id, flags, node id, reserved, channel, reserved); a bare node
// property (32 bytes) has no channel. A channel is well formed when it is
// present and names channel 0 or 1 of the stereo node, or -1 (every channel):
// the node keeps one value for both channels.
#include <cstddef>
#include <cstdint>

#include "core/ks/KsTypes.h"

namespace headset::driver::ks {

struct NodePropertyRequest {
    uint32_t propertyId = property::kAudioVolumeLevel;
    uint32_t flags = 0; // one of property::kGet, kSet, kBasicSupport (kTopology may be added)
    uint32_t nodeId = 0;
    bool hasChannel = true;
    int32_t channel = 0;
    uint8_t* value = nullptr;
    size_t valueSize = 0;

    static constexpr int32_t kAllChannels = -1;

    bool channelWellFormed() const { return hasChannel && channel >= kAllChannels && channel <= 1; }

    // Reads the instance bytes of an audio-set node property. False, and
    // `out` untouched, when the instance is shorter than a node property or
    // names another property set.
    static bool parse(const uint8_t* instance, size_t instanceSize, uint8_t* value, size_t valueSize,
                      NodePropertyRequest& out);
};

} // namespace headset::driver::ks
