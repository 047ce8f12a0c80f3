/*
 * Parses a KS node property request from its instance buffer. It requires at least a node-sized
 * instance whose leading GUID is the audio property set, then reads the property id, flags and
 * node id. A channel is taken only when the buffer covers a full channel instance. The caller's
 * value buffer is passed through unchanged.
 */
#include "core/ks/NodePropertyRequest.h"

#include "protocol/WireBuffer.h"

namespace headset::driver::ks {

bool NodePropertyRequest::parse(const uint8_t* instance, size_t instanceSize, uint8_t* value, size_t valueSize,
                                NodePropertyRequest& out) {
    protocol::WireReader r(instance, instanceSize);
    // Reject before reading anything, so the GUID and the three fields are always in range.
    if (!r.has(0, channelproperty::kNodeBytes)) return false;
    Guid set;
    Guid::readFrom(instance, instanceSize, set);
    if (set != kPropertySetAudio) return false;
    NodePropertyRequest request;
    r.u32(channelproperty::kId, request.propertyId);
    r.u32(channelproperty::kFlags, request.flags);
    r.u32(channelproperty::kNodeId, request.nodeId);
    // The channel counts only with the whole channel instance around it.
    uint32_t channel = 0;
    request.hasChannel = r.has(0, channelproperty::kBytes) && r.u32(channelproperty::kChannel, channel);
    request.channel = static_cast<int32_t>(channel);
    request.value = value;
    // A null value buffer is recorded with size 0, so later code cannot use a stale size.
    request.valueSize = value ? valueSize : 0;
    // out is written only on success; every false return leaves it untouched.
    out = request;
    return true;
}

} // namespace headset::driver::ks
