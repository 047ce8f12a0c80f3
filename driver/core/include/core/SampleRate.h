#pragma once
// The device's sampling frequency: telling the headset (USB Audio Class
// sampling-frequency control on both isochronous endpoints) and the full
// rate change that a control request asks for.
#include <cstdint>

namespace headset::driver {

class DeviceContext;

// Two SET_CUR requests, OUT endpoint first, 1 s each; results ignored.
void sendSampleRate(DeviceContext& device, int32_t rate);

// Accepts 44100, 48000 or 96000 different from the current rate; anything
// else changes nothing. Returns whether the rate changed.
bool changeSampleRate(DeviceContext& device, int64_t rate);

} // namespace headset::driver
