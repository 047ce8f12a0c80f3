/*
 * Maps a topology node and the headset's hardware volume model to the row that describes its
 * volume range and setting. The speaker node has rows for the K2 and K2b models plus a 0..100
 * fallback for any model, and the microphone node has only a fallback.
 */
#include "core/ks/VolumeNodeTable.h"

#include "core/ks/FilterDescriptor.h"
#include "protocol/ProductIds.h"

namespace headset::driver::ks {

namespace {

using protocol::kK2bVolumeRange;
using protocol::kK2VolumeRange;

// First match wins: the model rows of a node come before its fallback row.
constexpr VolumeNode kVolumeNodes[] = {
    {kSpeakerVolumeNode, false, HardwareVolume::K2, kK2VolumeRange.minimum, kK2VolumeRange.maximum, Setting::HwK2Vol,
     true},
    {kSpeakerVolumeNode, false, HardwareVolume::K2b, kK2bVolumeRange.minimum, kK2bVolumeRange.maximum,
     Setting::HwK2bVol, true},
    {kSpeakerVolumeNode, true, HardwareVolume::None, 0, 100, Setting::HwPlayVol12, false},
    {kMicrophoneVolumeNode, true, HardwareVolume::None, 0, 100, Setting::VirtualMicVol12, false},
};

} // namespace

// Examples: the speaker node with K2b matches the second row; the speaker node with
// HardwareVolume::None matches the third, any-model row; the microphone node matches its row for
// every model; any other node id returns nullptr.
const VolumeNode* findVolumeNode(uint32_t nodeId, HardwareVolume model) {
    for (const VolumeNode& v : kVolumeNodes)
        if (v.nodeId == nodeId && (v.anyModel || v.model == model)) return &v;
    return nullptr;
}

} // namespace headset::driver::ks
