#pragma once
// The audio properties of the main filter, answered at passive level from
// the caller's buffers in place (nothing is allocated):
//
// - the position of a streaming pin: play offset = write offset = the bytes
//   the mixer has moved through the pin;
// - the volume level of the speaker volume node (2) and the microphone
//   volume node (3), a 32-bit value per node shared by both channels.
//
// Volume sets outside the node's range are clamped to it, so the stored
// value and what the headset receives are always something basic support
// reported as allowed. A get or set with a value buffer under 4 bytes gives
// STATUS_BUFFER_TOO_SMALL, one with a missing or foreign channel
// STATUS_INVALID_PARAMETER; either way nothing is stored or sent.
//
// Callers serialise property requests of one filter (the class driver holds
// the filter's control mutex around them); two sets racing each other could
// otherwise reach the headset in the opposite order from the stored value.
#include <cstddef>
#include <cstdint>

#include "core/ks/NodePropertyRequest.h"
#include "protocol/NtStatus.h"

namespace headset::driver {
class DeviceContext;
}

namespace headset::driver::ks {

// Writes 16 bytes; a null or shorter buffer gives STATUS_BUFFER_TOO_SMALL.
protocol::NtStatus getPosition(uint64_t bytePosition, uint8_t* out, size_t outSize, size_t* bytesReturned = nullptr);

// The volume-level property of a node. bytesReturned is what was written to
// the value buffer (0 on failure). A property other than the volume level,
// or a node without one: STATUS_INVALID_DEVICE_REQUEST; flags that are not
// exactly one of get, set, basic support: STATUS_INVALID_PARAMETER.
//
// Basic support answers as much as fits: 4 bytes (access flags), 40 (the
// description: 32-bit integer, one member list) or 72 (plus one stepped
// range, stepping 1, minimum and maximum).
//
// A set on a model with a hardware volume unit also sends the value to the
// headset (two SET_CUR requests, 1 s each); their outcome does not change
// the answer, as with the sample rate: the stored value stays the truth.
protocol::NtStatus volumeLevelProperty(DeviceContext& device, const NodePropertyRequest& request,
                                       size_t& bytesReturned);

} // namespace headset::driver::ks
