#pragma once
// The three private device-control codes, their commands and sub-commands,
// and the sizes both sides agree on. All request words are little-endian
// 32-bit words; word n sits at byte offset 4n.
#include <cstddef>
#include <cstdint>

namespace headset::protocol {

// CTL_CODE(device type 0x22, function, METHOD_NEITHER = 3, any access = 0).
constexpr uint32_t makeControlCode(uint32_t deviceType, uint32_t function, uint32_t method, uint32_t access) {
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}
constexpr uint32_t kFileDeviceUnknown = 0x22;
constexpr uint32_t kMethodNeither = 3;

constexpr uint32_t IOCTL_ASIO_LINK = makeControlCode(kFileDeviceUnknown, 0x532, kMethodNeither, 0);
constexpr uint32_t IOCTL_DEVICE_CHANNEL = makeControlCode(kFileDeviceUnknown, 0x533, kMethodNeither, 0);
constexpr uint32_t IOCTL_CONTROL = makeControlCode(kFileDeviceUnknown, 0x534, kMethodNeither, 0);
static_assert(IOCTL_ASIO_LINK == 0x2214CB && IOCTL_DEVICE_CHANNEL == 0x2214CF && IOCTL_CONTROL == 0x2214D3);

// IOCTL_ASIO_LINK, word 0.
enum class LinkCommand : uint32_t {
    LINK_OPEN = 1,
    LINK_CLOSE = 2,
    LINK_READ = 3,
    LINK_WRITE = 4,
    LINK_WATCH = 5,
    LINK_START = 6,
    LINK_STOP = 7,
};

// IOCTL_DEVICE_CHANNEL, word 0.
enum class ChannelCommand : uint32_t {
    CHANNEL_INT_READ = 21,
    CHANNEL_INT_WRITE = 22,
    CHANNEL_NOP_23 = 23,
    CHANNEL_NOP_24 = 24,
    CHANNEL_PIPES_PRESENT = 25,
    CHANNEL_RAW_CONTROL = 26,
    CHANNEL_GET_MATRIX = 27,
    CHANNEL_SET_MATRIX = 28,
};

// IOCTL_CONTROL, word 0.
enum class ControlFamily : uint32_t {
    CONTROL_SET = 23,
    CONTROL_GET = 24,
};

// IOCTL_CONTROL / CONTROL_SET, word 1 (an ASCII code).
enum class SetCommand : uint32_t {
    SET_SAMPLE_RATE = '0',
    SET_ASIO_BUFFER = '1',
    SET_USB_BUFFER = '2',
    STOP_STREAMING = '4',
    RESET_LINK = '5',
    SET_SPARE_FLAG = '6',
    SET_MONITOR = '7',
    SET_DODGE = '8',
    SET_VOLUME = '9',
    SET_PROCESS_MUSIC = ';',
    SET_CLOSE_MIC = '<',
    SET_CLOSE_MUSIC = '=',
    SET_CLOSE_LIVE = '>',
    SET_CLOSE_INREC = '?',
    SET_MIC_6DB = '@',
    SET_LR_REVERSE = 'A',
    VENDOR_READ = 'C',
};

// IOCTL_CONTROL / CONTROL_GET, word 1.
enum class GetCommand : uint32_t {
    GET_DEVICE_STATE = '3',
    GET_MIXER_STATE = ':',
    GET_IDENTITY_BLOCK = 'B',
};

// SET_VOLUME selectors (word 2); the level (word 3) is a percentage.
enum class VolumeSelector : uint32_t {
    Play12 = 1,
    Play34 = 2,
    PlayMain = 3,
    RecMain = 4,
    Rec12 = 5,
};
constexpr uint32_t kMaxVolumeLevel = 150;

// Sizes of the audio exchange.
constexpr size_t kFrameBytes = 12; // six signed 16-bit samples
constexpr size_t kFrameChannels = 6;
constexpr size_t kLinkReadMaxBytes = 10584; // payload of one LINK_READ
constexpr size_t kLinkWriteScratchBytes = 46080;
constexpr size_t kLinkWriteMaxBytes = kLinkWriteScratchBytes - 12; // 46068
constexpr size_t kLinkRingBytes = 92160;
// The application's engine answers the link in whole host buffers of this
// many frames, each as soon as its input is complete, whatever the block.
constexpr size_t kLinkAnswerFrames = 240;

// Minimum caller buffer lengths the driver insists on.
constexpr size_t kLinkMinInput = 16;
constexpr size_t kLinkWriteHeaderBytes = 12;
constexpr size_t kLinkOpenMinOutput = 20;
constexpr size_t kLinkReadMinOutput = 4 + kLinkReadMaxBytes;
constexpr size_t kChannelMinInput = 4;
constexpr size_t kChannelSetMatrixMinInput = 4 + 1296;
constexpr size_t kChannelRawControlMinInput = 96;
constexpr size_t kChannelGetMatrixMinOutput = 1296;
constexpr size_t kChannelIntReadMinOutput = 64;
constexpr size_t kChannelIntWriteMinOutput = 8;
constexpr size_t kChannelPipesPresentMinOutput = 4;
constexpr size_t kControlMinInput = 24;
constexpr size_t kControlMinOutput = 56;
constexpr size_t kApplicationRequestBytes = 128; // what the application's pages send

// CHANNEL_RAW_CONTROL request layout (byte offsets).
namespace raw_control {
constexpr size_t kFunction = 4;
constexpr size_t kRequest = 8;
constexpr size_t kValue = 12;
constexpr size_t kIndex = 16;
constexpr size_t kLength = 20;
constexpr size_t kDirection = 24;
constexpr size_t kData = 32;
constexpr size_t kMaxLength = 64;
constexpr size_t kApplicationBufferBytes = 256;
} // namespace raw_control

// VENDOR_READ request layout (byte offsets in the CONTROL_SET request).
namespace vendor_read {
constexpr size_t kFunction = 8;
constexpr size_t kRequest = 12;
constexpr size_t kValue = 16;
constexpr size_t kIndex = 20;
constexpr size_t kTransferBytes = 64;
} // namespace vendor_read

// USB request block function codes accepted for raw and vendor transfers.
enum class UsbRequestFunction : uint8_t {
    VendorDevice = 0x17,
    VendorInterface = 0x18,
    VendorEndpoint = 0x19,
    ClassDevice = 0x1A,
    ClassInterface = 0x1B,
    ClassEndpoint = 0x1C,
    ClassOther = 0x1F,
    VendorOther = 0x20,
};

} // namespace headset::protocol
