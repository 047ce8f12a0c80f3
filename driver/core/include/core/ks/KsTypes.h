#pragma once
// The vocabulary of the kernel-streaming model: GUIDs, pin states, data flow
// and communication, and the byte layouts of the structures that cross the
// kernel-streaming interface (data ranges, data formats, property
// descriptions). Layouts are little-endian with natural alignment, as the
// x64 Windows kernel lays them out; every offset below is a byte offset.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/Guid.h"
#include "protocol/PinFormat.h"
#include "protocol/Pins.h"

namespace headset::driver::ks {

// GUIDs and the format layouts that cross the wire live in protocol/, shared
// with the clients of the pins.
using Guid = protocol::Guid;
namespace dataformat = headset::protocol::pinformat::dataformat;
namespace waveformat = headset::protocol::pinformat::waveformat;
using protocol::pinformat::kFormatSpecifierWaveFormatEx;
using protocol::pinformat::kFormatSubtypePcm;
using protocol::pinformat::kFormatTypeAudio;

// Categories of filters and pins.
inline constexpr Guid kCategoryAudio{0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kCategoryRender{0x65E8773E, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kCategoryCapture{0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Node types (also used as the categories of the bridge pins).
inline constexpr Guid kNodeTypeSpeaker{0xDFF21CE1, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kNodeTypeMicrophone{0xDFF21BE1, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kNodeTypeDac{0x507AE360, 0xC554, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
inline constexpr Guid kNodeTypeAdc{0x4D837FE0, 0xC555, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
inline constexpr Guid kNodeTypeVolume{0x3A5ACC00, 0xC557, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};

// The generic filter name used as a filter's reference GUID.
inline constexpr Guid kNameFilter{0x9B365890, 0x165F, 0x11D0, {0xA1, 0x95, 0x00, 0x20, 0xAF, 0xD1, 0x56, 0xE4}};

// Data formats.
inline constexpr Guid kFormatSubtypeAnalog{0x6DBA3190, 0x67BD, 0x11CF, {0xA0, 0xF7, 0x00, 0x20, 0xAF, 0xD1, 0x56, 0xE4}};
inline constexpr Guid kFormatSpecifierDSound{0x518590A2, 0xA184, 0x11D0, {0x85, 0x22, 0x00, 0xC0, 0x4F, 0xD9, 0xBA, 0xF3}};
inline constexpr Guid kFormatSpecifierNone{0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// The user-mode proxy that Windows loads for a kernel-streaming filter.
inline constexpr Guid kProxyClsid{0x17CCA71B, 0xECD7, 0x11D0, {0xB9, 0x08, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Property sets and the type set that a basic-support answer names.
inline constexpr Guid kPropertySetAudio{0x45FFAAA0, 0x6E1B, 0x11D0, {0xBC, 0xF2, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr Guid kPropertyTypeSetGeneral{0x97E99BA0, 0xBDEA, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};

// Our own names, one family that differs only in the last byte (1..6). They
// are free for nodes or pins that want a name of their own; a name shows in
// Windows only with a text registered for it at install time, so the
// descriptors leave their names empty and Windows uses the node types'
// standard names.
inline constexpr Guid kDriverName1{0xC3A95E12, 0x7B40, 0x4E6D, {0x9F, 0x21, 0x5D, 0x83, 0x0A, 0xE4, 0x6C, 0x01}};
inline constexpr Guid kDriverName2{0xC3A95E12, 0x7B40, 0x4E6D, {0x9F, 0x21, 0x5D, 0x83, 0x0A, 0xE4, 0x6C, 0x02}};
inline constexpr Guid kDriverName3{0xC3A95E12, 0x7B40, 0x4E6D, {0x9F, 0x21, 0x5D, 0x83, 0x0A, 0xE4, 0x6C, 0x03}};
inline constexpr Guid kDriverName4{0xC3A95E12, 0x7B40, 0x4E6D, {0x9F, 0x21, 0x5D, 0x83, 0x0A, 0xE4, 0x6C, 0x04}};
inline constexpr Guid kDriverName5{0xC3A95E12, 0x7B40, 0x4E6D, {0x9F, 0x21, 0x5D, 0x83, 0x0A, 0xE4, 0x6C, 0x05}};
inline constexpr Guid kDriverName6{0xC3A95E12, 0x7B40, 0x4E6D, {0x9F, 0x21, 0x5D, 0x83, 0x0A, 0xE4, 0x6C, 0x06}};

// Pin device states travel on the wire: one definition, in protocol/.
using protocol::PinState;

// Direction of data at a pin, seen from the filter.
enum class DataFlow : uint32_t { In = 1,
                                 Out = 2 };

// How a pin takes part in connections: a sink is connected to, a source
// connects, "both" does either, a bridge ends at hardware outside the filter.
enum class Communication : uint32_t { None = 0,
                                      Sink = 1,
                                      Source = 2,
                                      Both = 3,
                                      Bridge = 4 };

// Pin flags of the streaming pins.
namespace pinflag {
inline constexpr uint32_t kDispatchLevelProcessing = 0x00000001;
inline constexpr uint32_t kHypercriticalProcessing = 0x00000004;
inline constexpr uint32_t kAsynchronousProcessing = 0x00000008;
inline constexpr uint32_t kDoNotInitiateProcessing = 0x00000010;
inline constexpr uint32_t kProcessInRunStateOnly = 0x00010000;
} // namespace pinflag

// Property request flags and ids.
namespace property {
inline constexpr uint32_t kGet = 0x00000001;
inline constexpr uint32_t kSet = 0x00000002;
inline constexpr uint32_t kBasicSupport = 0x00000200;
inline constexpr uint32_t kTopology = 0x10000000; // the request names a node

inline constexpr uint32_t kAudioVolumeLevel = 4; // in the audio property set
inline constexpr uint32_t kAudioPosition = 5;

inline constexpr uint32_t kVariantInt32 = 3; // property type "32-bit integer"
inline constexpr uint32_t kMembersSteppedRanges = 2;
inline constexpr uint32_t kMemberFlagBasicSupportMultichannel = 2;
} // namespace property

// KSDATARANGE_AUDIO: the header, then the audio limits (all u32).
namespace audiorange {
inline constexpr size_t kMaximumChannels = 64;
inline constexpr size_t kMinimumBitsPerSample = 68;
inline constexpr size_t kMaximumBitsPerSample = 72;
inline constexpr size_t kMinimumSampleFrequency = 76;
inline constexpr size_t kMaximumSampleFrequency = 80;
inline constexpr size_t kBytes = 84;
} // namespace audiorange

// KSAUDIO_POSITION: play (or record) offset and write (or read) offset.
namespace audioposition {
inline constexpr size_t kPlayOffset = 0;  // u64
inline constexpr size_t kWriteOffset = 8; // u64
inline constexpr size_t kBytes = 16;
} // namespace audioposition

// KSNODEPROPERTY_AUDIO_CHANNEL: the property (set, id, flags), the node and
// the channel a node property addresses.
namespace channelproperty {
inline constexpr size_t kSet = 0;        // Guid
inline constexpr size_t kId = 16;        // u32
inline constexpr size_t kFlags = 20;     // u32
inline constexpr size_t kNodeId = 24;    // u32
inline constexpr size_t kReserved = 28;  // u32
inline constexpr size_t kChannel = 32;   // s32; -1 addresses every channel
inline constexpr size_t kReserved2 = 36; // u32
inline constexpr size_t kNodeBytes = 32; // a node property without a channel
inline constexpr size_t kBytes = 40;
} // namespace channelproperty

// A basic-support answer for a ranged 32-bit property:
// KSPROPERTY_DESCRIPTION, KSPROPERTY_MEMBERSHEADER, KSPROPERTY_STEPPING_LONG.
namespace basicsupport {
inline constexpr size_t kAccessFlags = 0;       // u32
inline constexpr size_t kDescriptionSize = 4;   // u32, bytes of the full answer
inline constexpr size_t kTypeSet = 8;           // Guid
inline constexpr size_t kTypeId = 24;           // u32
inline constexpr size_t kTypeFlags = 28;        // u32
inline constexpr size_t kMembersListCount = 32; // u32
inline constexpr size_t kReserved = 36;         // u32
inline constexpr size_t kDescriptionBytes = 40;

inline constexpr size_t kMembersFlags = 40;       // u32
inline constexpr size_t kMembersSize = 44;        // u32, bytes of one member
inline constexpr size_t kMembersCount = 48;       // u32
inline constexpr size_t kMembersHeaderFlags = 52; // u32
inline constexpr size_t kSteppingDelta = 56;      // u32
inline constexpr size_t kSteppingReserved = 60;   // u32
inline constexpr size_t kMinimum = 64;            // s32
inline constexpr size_t kMaximum = 68;            // s32
inline constexpr size_t kSteppingBytes = 16;
inline constexpr size_t kBytes = 72;
} // namespace basicsupport

} // namespace headset::driver::ks
