#pragma once
// The volume nodes of the main filter, per headset model: the range that
// basic support reports, the setting that holds the value, and whether a set
// also goes to the headset's own volume unit.
//
// Units follow the setting: the hardware volume units count in 1/256 dB as
// the USB Audio Class volume control does, the software gains in percent.
#include <cstdint>

#include "core/ModelTraits.h"
#include "core/SettingsRecord.h"

namespace headset::driver::ks {

struct VolumeNode {
    uint32_t nodeId;
    bool anyModel;        // the row applies whatever the model
    HardwareVolume model; // else: the model it applies to
    int32_t minimum;
    int32_t maximum;
    Setting setting;
    bool sendsToDevice; // SET_CUR to feature unit 2, channels 1 and 2
};

// Null when the node has no volume level.
const VolumeNode* findVolumeNode(uint32_t nodeId, HardwareVolume model);

} // namespace headset::driver::ks
