#pragma once
// What Windows sees of the headset, as constant tables: the filters, their
// pins with data ranges, the topology nodes and the connections between them.
//
// Two filters exist on a started device. The control filter has no pins and
// only carries the device interface that the application opens for the
// private control codes. The main filter, one per sample rate, is turned by
// Windows into one playback and one recording endpoint:
//
//   pin 0 (render, in) -> node 2 (speaker volume) -> node 0 (DAC) -> pin 1 (speaker bridge)
//   pin 3 (mic bridge) -> node 3 (microphone volume) -> node 1 (ADC) -> pin 2 (capture, out)
//
// Only the current rate's main filter is registered; a rate change replaces
// it. The streaming pins take exactly one format: 2 channels, 16 bits, the
// filter's rate.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/ks/AudioDataRange.h"
#include "core/ks/KsTypes.h"

namespace headset::driver::ks {

enum class PinRole { RenderStream,
                     SpeakerBridge,
                     CaptureStream,
                     MicrophoneBridge };

struct PinDescriptor {
    uint32_t id;
    PinRole role;
    DataFlow dataFlow;
    Communication communication;
    uint32_t possibleInstances; // 0 for bridge pins: Windows never opens them
    std::span<const AudioDataRange> dataRanges;
    Guid category;
    uint32_t flags; // kStreamingPinFlags or 0
    Guid name;      // null: Windows names the pin by its category

    constexpr bool isStreaming() const { return role == PinRole::RenderStream || role == PinRole::CaptureStream; }
};

struct NodeDescriptor {
    uint32_t id;
    Guid type;
    Guid name; // null: Windows names the node by its type
};

// One edge of the topology. A filter pin is addressed as (kFilterPins, pin
// id); a node's pins are its standard input and output.
struct TopologyConnection {
    uint32_t fromNode;
    uint32_t fromNodePin;
    uint32_t toNode;
    uint32_t toNodePin;
};
inline constexpr uint32_t kFilterPins = 0xFFFFFFFF;
inline constexpr uint32_t kNodeOutput = 0;
inline constexpr uint32_t kNodeInput = 1;

struct FilterDescriptor {
    std::string_view referenceString; // last component of the interface path
    std::string_view displayName;     // "FriendlyName" of the interfaces
    Guid referenceGuid;
    int32_t rate; // 0 for the control filter
    std::span<const Guid> categories;
    std::span<const PinDescriptor> pins;
    std::span<const NodeDescriptor> nodes;
    std::span<const TopologyConnection> connections;

    const PinDescriptor* pin(uint32_t id) const {
        return id < pins.size() ? &pins[id] : nullptr;
    }
};

// Pin and node ids of the main filter; the pin ids are the wire's.
inline constexpr uint32_t kRenderPin = protocol::wireValue(protocol::PinId::Render);
inline constexpr uint32_t kSpeakerBridgePin = protocol::wireValue(protocol::PinId::SpeakerBridge);
inline constexpr uint32_t kCapturePin = protocol::wireValue(protocol::PinId::Capture);
inline constexpr uint32_t kMicrophoneBridgePin = protocol::wireValue(protocol::PinId::MicrophoneBridge);
inline constexpr uint32_t kDacNode = 0;
inline constexpr uint32_t kAdcNode = 1;
inline constexpr uint32_t kSpeakerVolumeNode = 2;
inline constexpr uint32_t kMicrophoneVolumeNode = 3;

// Dispatch-level, hypercritical, asynchronous processing that the filter
// never starts itself (the mixer moves the frames), and only while running.
inline constexpr uint32_t kStreamingPinFlags = pinflag::kDispatchLevelProcessing | pinflag::kHypercriticalProcessing |
                                               pinflag::kAsynchronousProcessing |
                                               pinflag::kDoNotInitiateProcessing | pinflag::kProcessInRunStateOnly;

// The one stream format of the streaming pins, apart from the rate.
inline constexpr uint32_t kStreamChannels = 2;
inline constexpr uint32_t kStreamBitsPerSample = 16;

// The rates that have a main filter; the tables are generated from this list.
inline constexpr std::array<int32_t, 3> kMainFilterRates{44100, 48000, 96000};

inline constexpr std::string_view kControlReferenceString = "xmosctl";

const FilterDescriptor& controlFilterDescriptor();
// Null for a rate without a main filter.
const FilterDescriptor* mainFilterDescriptor(int32_t rate);

} // namespace headset::driver::ks
