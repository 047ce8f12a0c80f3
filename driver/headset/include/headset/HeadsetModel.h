#pragma once
// The facts of one headset model that the software headset presents on the
// bus: identity, the shape of its audio functions and the limits of its
// isochronous endpoints. Descriptors, control answers and streaming are all
// derived from these records, so a model is added by adding a row.
#include <cstdint>
#include <span>
#include <string_view>

namespace headset::softheadset {

struct VolumeUnitRange {
    int16_t minimum = 0;    // 1/256 dB
    int16_t maximum = 0;    // 1/256 dB
    int16_t resolution = 0; // 1/256 dB per step
};

constexpr uint32_t kMaxModelRates = 3;

struct HeadsetModel {
    const char* key;          // short name used on command lines and in tests ("k2b")
    const char* manufacturer; // string descriptor 1
    const char* product;      // string descriptor 2
    const char* serialNumber; // string descriptor 3
    uint16_t vendorId;
    uint16_t productId;
    uint16_t firmwareVersion; // bcdDevice, also reported in the firmware info block

    // Number of interfaces in the configuration: 3 for a headset (control,
    // headphone streaming, microphone streaming), 1 for a device that has no
    // audio streaming at all.
    uint8_t interfaceCount;

    uint8_t microphoneChannels; // 1 (mono) or 2 (stereo); the headphones are always stereo
    uint16_t inMaxPacketSize;   // bytes per 1 ms frame on the microphone endpoint
    uint16_t outMaxPacketSize;  // bytes per 1 ms frame on the headphone endpoint
    uint32_t rates[kMaxModelRates];
    uint8_t rateCount;

    bool hasVolumeUnit;     // feature unit 2 with a per-channel volume control
    VolumeUnitRange volume; // meaningful only with hasVolumeUnit

    bool hasAudioStreaming() const { return interfaceCount >= 3; }
    std::span<const uint32_t> supportedRates() const { return {rates, rateCount}; }
    bool supportsRate(uint32_t rate) const;
};

// Every model the software headset can stand in for.
std::span<const HeadsetModel> allHeadsetModels();

// Looks a model up by its key; null when there is none.
const HeadsetModel* findHeadsetModel(std::string_view key);

// Endpoint addresses and entity ids shared by every headset model.
namespace layout {
constexpr uint8_t kControlInterface = 0;
constexpr uint8_t kHeadphoneInterface = 1;
constexpr uint8_t kMicrophoneInterface = 2;
constexpr uint8_t kConfigurationValue = 1;
constexpr uint8_t kHeadphoneEndpoint = 0x01;      // OUT
constexpr uint8_t kMicrophoneEndpoint = 0x82;     // IN
constexpr uint8_t kUsbStreamingInputTerminal = 1; // host → headphones path
constexpr uint8_t kVolumeFeatureUnit = 2;
constexpr uint8_t kHeadphoneOutputTerminal = 3;
constexpr uint8_t kMicrophoneInputTerminal = 4;
constexpr uint8_t kUsbStreamingOutputTerminal = 5; // microphone → host path
constexpr uint32_t kPowerOnRate = 48000;
} // namespace layout

} // namespace headset::softheadset
