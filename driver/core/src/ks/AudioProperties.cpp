/*
 * Answers the audio position property and the volume-level property of volume nodes. The node
 * comes from the model's hardware-volume table and the request's node id. A basic-support query
 * describes the node's stepped range. A get reads the mixer. A set clamps the value to the node's
 * range, stores it in the mixer and, for nodes that say so, sends it to the headset's volume unit.
 */
#include "core/ks/AudioProperties.h"

#include <algorithm>

#include "core/DeviceContext.h"
#include "core/ModelTraits.h"
#include "core/ks/VolumeNodeTable.h"
#include "protocol/WireBuffer.h"

namespace headset::driver::ks {

using protocol::NtStatus;

namespace {

constexpr size_t kValueBytes = 4;
// The access flags a basic-support answer reports; the same three bits are used below to pick the
// operation from the request flags.
constexpr uint32_t kAccessFlags = property::kGet | property::kSet | property::kBasicSupport;
constexpr uint32_t kOperationFlags = property::kGet | property::kSet | property::kBasicSupport;

// The headset's volume unit: feature unit 2 on the control interface 0.
constexpr uint16_t kVolumeUnitIndex = 0x0200;
constexpr uint8_t kVolumeChannels[] = {1, 2};
constexpr uint32_t kVolumeRequestTimeoutMs = 1000;

// Writes as much as the buffer allows and returns the byte count. That is the access flags alone
// (4 bytes), then the description header, then the full answer with one stepped range of delta 1
// between the node's minimum and maximum. The caller has already made sure at least 4 bytes are
// available.
size_t writeBasicSupport(const VolumeNode& node, uint8_t* out, size_t size) {
    protocol::WireWriter w(out, size);
    w.u32(basicsupport::kAccessFlags, kAccessFlags);
    if (size < basicsupport::kDescriptionBytes) return kValueBytes;

    w.u32(basicsupport::kDescriptionSize, static_cast<uint32_t>(basicsupport::kBytes));
    kPropertyTypeSetGeneral.writeTo(out + basicsupport::kTypeSet, Guid::kBytes);
    w.u32(basicsupport::kTypeId, property::kVariantInt32);
    w.u32(basicsupport::kTypeFlags, 0);
    w.u32(basicsupport::kMembersListCount, 1);
    w.u32(basicsupport::kReserved, 0);
    if (size < basicsupport::kBytes) return basicsupport::kDescriptionBytes;

    w.u32(basicsupport::kMembersFlags, property::kMembersSteppedRanges);
    w.u32(basicsupport::kMembersSize, static_cast<uint32_t>(basicsupport::kSteppingBytes));
    w.u32(basicsupport::kMembersCount, 1);
    w.u32(basicsupport::kMembersHeaderFlags, property::kMemberFlagBasicSupportMultichannel);
    w.u32(basicsupport::kSteppingDelta, 1);
    w.u32(basicsupport::kSteppingReserved, 0);
    w.u32(basicsupport::kMinimum, static_cast<uint32_t>(node.minimum));
    w.u32(basicsupport::kMaximum, static_cast<uint32_t>(node.maximum));
    return basicsupport::kBytes;
}

void sendToVolumeUnit(DeviceContext& device, int32_t value) {
    for (uint8_t channel : kVolumeChannels) {
        kernel::UsbSetupPacket setup;
        setup.requestType = kernel::usb::kTypeClass | kernel::usb::kRecipientInterface;
        setup.request = kernel::usb::kAudioSetCur;
        setup.value = static_cast<uint16_t>((kernel::usb::kVolumeControl << 8) | channel);
        setup.index = kVolumeUnitIndex;
        setup.length = 2;
        // The value is cut to 16 bits and sent little-endian. For example, -241 is 0xFF0F, sent as
        // {0x0F, 0xFF}.
        const auto level = static_cast<uint16_t>(static_cast<int16_t>(value));
        uint8_t data[2] = {static_cast<uint8_t>(level), static_cast<uint8_t>(level >> 8)};
        // Channels 1 and 2 each get the same level, and request failures are not checked.
        device.requests().control(setup, data, kVolumeRequestTimeoutMs);
    }
}

} // namespace

// The byte position is reported both as the play offset and as the write offset.
NtStatus getPosition(uint64_t bytePosition, uint8_t* out, size_t outSize, size_t* bytesReturned) {
    if (bytesReturned) *bytesReturned = 0;
    protocol::WireWriter w(out, outSize);
    if (!w.has(0, audioposition::kBytes)) return NtStatus::BufferTooSmall;
    w.u64(audioposition::kPlayOffset, bytePosition);
    w.u64(audioposition::kWriteOffset, bytePosition);
    if (bytesReturned) *bytesReturned = audioposition::kBytes;
    return NtStatus::Success;
}

NtStatus volumeLevelProperty(DeviceContext& device, const NodePropertyRequest& request, size_t& bytesReturned) {
    bytesReturned = 0;
    if (request.propertyId != property::kAudioVolumeLevel) return NtStatus::InvalidDeviceRequest;
    const HardwareVolume model = modelTraits(device.vendorId(), device.productId()).hardwareVolume;
    const VolumeNode* node = findVolumeNode(request.nodeId, model);
    if (!node) return NtStatus::InvalidDeviceRequest;

    // Only one operation bit may be set; a combination such as get with set falls through to the
    // default case.
    const uint32_t operation = request.flags & kOperationFlags;
    // A null value buffer counts as size 0 and is refused as too small.
    const size_t valueSize = request.value ? request.valueSize : 0;
    if (valueSize < kValueBytes) return NtStatus::BufferTooSmall;
    // The channel field is checked for get and set but not for basic support.
    if (operation != property::kBasicSupport && !request.channelWellFormed()) return NtStatus::InvalidParameter;

    switch (operation) {
        case property::kBasicSupport:
            bytesReturned = writeBasicSupport(*node, request.value, valueSize);
            return NtStatus::Success;
        case property::kGet: {
            protocol::WireWriter(request.value, valueSize).u32(0, device.mixer.get(node->setting));
            bytesReturned = kValueBytes;
            return NtStatus::Success;
        }
        case property::kSet: {
            uint32_t raw = 0;
            protocol::WireReader(request.value, valueSize).u32(0, raw);
            // The raw bits are read as signed and clamped. For example, for a node with range
            // -7264 to -241, a set of 0 stores -241. A set reports no bytes returned.
            const int32_t value = std::clamp(static_cast<int32_t>(raw), node->minimum, node->maximum);
            device.mixer.set(node->setting, static_cast<uint32_t>(value));
            if (node->sendsToDevice) sendToVolumeUnit(device, value);
            return NtStatus::Success;
        }
        default:
            return NtStatus::InvalidParameter;
    }
}

} // namespace headset::driver::ks
