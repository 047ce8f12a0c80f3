#pragma once
// USB descriptors of a headset model, built from its HeadsetModel record.
//
// A headset (three interfaces) presents one configuration:
//   interface 0  AudioControl: header, two terminal chains
//                  USB streaming IT 1 → [feature unit 2, volume on ch 1+2] → headphones OT 3
//                  microphone IT 4 → USB streaming OT 5
//   interface 1  AudioStreaming, headphones: alt 0 without endpoints, alt 1 with
//                  AS general (terminal link 1, PCM), format type I, iso OUT 0x01
//   interface 2  AudioStreaming, microphone: alt 0 without endpoints, alt 1 with
//                  AS general (terminal link 5, PCM), format type I, iso IN 0x82
// Each iso endpoint has the 9-byte audio endpoint descriptor and a class
// endpoint descriptor that announces the sampling-frequency control.
// A single-interface device presents only a vendor-specific interface 0.
#include <array>
#include <cstdint>
#include <vector>

#include "headset/HeadsetModel.h"

namespace headset::softheadset {

namespace descriptor {
constexpr uint8_t kDeviceLength = 18;
constexpr uint8_t kConfigurationHeaderLength = 9;
constexpr uint8_t kStringType = 0x03;
constexpr uint16_t kLanguageEnglishUs = 0x0409;
constexpr uint8_t kManufacturerStringIndex = 1;
constexpr uint8_t kProductStringIndex = 2;
constexpr uint8_t kSerialStringIndex = 3;
// Audio class codes (USB Audio Class 1.0).
constexpr uint8_t kAudioClass = 0x01;
constexpr uint8_t kAudioControlSubclass = 0x01;
constexpr uint8_t kAudioStreamingSubclass = 0x02;
constexpr uint8_t kVendorSpecificClass = 0xFF;
constexpr uint8_t kAcHeader = 0x01;
constexpr uint8_t kAcInputTerminal = 0x02;
constexpr uint8_t kAcOutputTerminal = 0x03;
constexpr uint8_t kAcFeatureUnit = 0x06;
constexpr uint8_t kAsGeneral = 0x01;
constexpr uint8_t kAsFormatType = 0x02;
constexpr uint8_t kEpGeneral = 0x01;
constexpr uint8_t kFormatTypeI = 0x01;
constexpr uint16_t kFormatPcm = 0x0001;
constexpr uint16_t kTerminalUsbStreaming = 0x0101;
constexpr uint16_t kTerminalMicrophone = 0x0201;
constexpr uint16_t kTerminalHeadphones = 0x0302;
} // namespace descriptor

class HeadsetDescriptors {
public:
    static std::array<uint8_t, descriptor::kDeviceLength> device(const HeadsetModel& model);
    static std::vector<uint8_t> configuration(const HeadsetModel& model);
    // String descriptor `index` (0 = language list). Empty when the index has no string.
    static std::vector<uint8_t> string(const HeadsetModel& model, uint8_t index);
};

} // namespace headset::softheadset
