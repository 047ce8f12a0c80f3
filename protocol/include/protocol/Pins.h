#pragma once
// The pins of a device's main filter as the wire names them: the pin id that
// PinOpen carries (and that indexes the filter's pin table), and the states
// PinSetState steps a streaming pin through. The driver's filter descriptor,
// the host's pin endpoint and every client of the pins take them from here.
#include <cstdint>

namespace headset::protocol {

// Render: the system's playback enters the device; capture: its recording
// leaves. The bridge pins end at the headset's speaker and microphone and
// take no clients.
enum class PinId : uint32_t { Render = 0,
                              SpeakerBridge = 1,
                              Capture = 2,
                              MicrophoneBridge = 3 };

// Pin device states, in the order a pin climbs them.
enum class PinState : uint32_t { Stop = 0,
                                 Acquire = 1,
                                 Pause = 2,
                                 Run = 3 };

// The 32-bit value that travels (a request's controlCode, a table index).
constexpr uint32_t wireValue(PinId id) { return static_cast<uint32_t>(id); }
constexpr uint32_t wireValue(PinState state) { return static_cast<uint32_t>(state); }

} // namespace headset::protocol
