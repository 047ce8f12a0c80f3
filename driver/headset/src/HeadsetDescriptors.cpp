/*
 * Produces the descriptor bytes a headset model reports: the fixed-size device descriptor, the
 * full configuration block and the string descriptors. The configuration is written in order into
 * one vector through DescriptorBytes. Each descriptor's leading placeholder becomes its bLength
 * when it closes, and the two total-length fields are patched once everything they cover is
 * written. A model without audio streaming gets one vendor-specific interface. The others get an
 * audio control interface with its terminal chain, followed by two streaming interfaces. Each
 * streaming interface has an empty alternate 0 and a one-endpoint alternate 1.
 */
#include "headset/HeadsetDescriptors.h"

#include <algorithm>
#include <cstring>

#include "kernel/UsbDevice.h"

namespace headset::softheadset {

namespace {

using namespace descriptor;

// Appends little-endian fields; descriptors that carry their own length get it
// patched once their size is known.
class DescriptorBytes {
public:
    // Keeps a reference to the caller's vector, which must outlive this writer. Every write
    // appends at the end.
    explicit DescriptorBytes(std::vector<uint8_t>& out) : out_(out) {}
    void u8(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u24(uint32_t v) {
        u16(v & 0xFFFF);
        u8((v >> 16) & 0xFF);
    }
    // Returns the offset where the next descriptor starts, to pass later to close or patch16.
    size_t begin() const { return out_.size(); }
    // bLength of the descriptor that started at `start`.
    void close(size_t start) { out_[start] = static_cast<uint8_t>(out_.size() - start); }
    // Overwrites two bytes already written, low byte first. `at + 1` must already lie inside the
    // vector.
    void patch16(size_t at, size_t v) {
        out_[at] = static_cast<uint8_t>(v & 0xFF);
        out_[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }

private:
    std::vector<uint8_t>& out_;
};

// Writes a 9-byte standard interface descriptor. The first 0 is the bLength placeholder that close
// fills in.
void interfaceDescriptor(DescriptorBytes& d, uint8_t number, uint8_t alternate, uint8_t endpoints, uint8_t cls,
                         uint8_t subclass) {
    const size_t s = d.begin();
    d.u8(0);
    d.u8(kernel::usb::kDescriptorInterface);
    d.u8(number);
    d.u8(alternate);
    d.u8(endpoints);
    d.u8(cls);
    d.u8(subclass);
    d.u8(0); // bInterfaceProtocol
    d.u8(0); // iInterface
    d.close(s);
}

// Writes a 12-byte input terminal. bNrChannels and wChannelConfig both follow `channels`.
void inputTerminal(DescriptorBytes& d, uint8_t id, uint16_t type, uint8_t channels) {
    const size_t s = d.begin();
    d.u8(0);
    d.u8(kernel::usb::kDescriptorClassInterface);
    d.u8(kAcInputTerminal);
    d.u8(id);
    d.u16(type);
    d.u8(0); // bAssocTerminal
    d.u8(channels);
    d.u16(channels == 2 ? 0x0003 : 0); // left front + right front; mono has no spatial position
    d.u8(0);                           // iChannelNames
    d.u8(0);                           // iTerminal
    d.close(s);
}

// Writes a 9-byte output terminal. `source` is the id of the unit or terminal that feeds it.
void outputTerminal(DescriptorBytes& d, uint8_t id, uint16_t type, uint8_t source) {
    const size_t s = d.begin();
    d.u8(0);
    d.u8(kernel::usb::kDescriptorClassInterface);
    d.u8(kAcOutputTerminal);
    d.u8(id);
    d.u16(type);
    d.u8(0); // bAssocTerminal
    d.u8(source);
    d.u8(0); // iTerminal
    d.close(s);
}

// Writes a 10-byte feature unit with one control byte each for master, channel 1 and channel 2.
// Only the volume bit is set, on channels 1 and 2, matching the two volume channels the control
// unit stores.
void volumeFeatureUnit(DescriptorBytes& d, uint8_t id, uint8_t source) {
    const size_t s = d.begin();
    d.u8(0);
    d.u8(kernel::usb::kDescriptorClassInterface);
    d.u8(kAcFeatureUnit);
    d.u8(id);
    d.u8(source);
    d.u8(1);    // bControlSize
    d.u8(0x00); // master channel: no controls
    d.u8(0x02); // channel 1: volume
    d.u8(0x02); // channel 2: volume
    d.u8(0);    // iFeature
    d.close(s);
}

// Alternate 0 has no endpoint, so selecting it claims no bus bandwidth. Alternate 1 carries the
// general, format, endpoint and class-endpoint descriptors below.
void streamingAlternates(DescriptorBytes& d, const HeadsetModel& m, uint8_t number, uint8_t terminalLink,
                         uint8_t channels, uint8_t endpointAddress, uint16_t maxPacket) {
    interfaceDescriptor(d, number, 0, 0, kAudioClass, kAudioStreamingSubclass);
    interfaceDescriptor(d, number, 1, 1, kAudioClass, kAudioStreamingSubclass);

    size_t s = d.begin();
    d.u8(0);
    d.u8(kernel::usb::kDescriptorClassInterface);
    d.u8(kAsGeneral);
    // bTerminalLink names the terminal this stream connects to in the control interface.
    d.u8(terminalLink);
    d.u8(1); // bDelay, frames
    d.u16(kFormatPcm);
    d.close(s);

    // The format type descriptor is 8 bytes plus 3 per rate. With three rates it is 17 bytes.
    s = d.begin();
    d.u8(0);
    d.u8(kernel::usb::kDescriptorClassInterface);
    d.u8(kAsFormatType);
    d.u8(kFormatTypeI);
    d.u8(channels);
    d.u8(2);  // bSubframeSize
    d.u8(16); // bBitResolution
    d.u8(m.rateCount);
    for (uint32_t rate : m.supportedRates()) d.u24(rate);
    d.close(s);

    // Standard audio endpoint descriptor (9 bytes). The microphone runs on the
    // headset's own clock (asynchronous); the headphones take whatever the
    // host sends at the host's pace (adaptive).
    const bool in = (endpointAddress & kernel::usb::kEndpointAddressIn) != 0;
    s = d.begin();
    d.u8(0);
    d.u8(kernel::usb::kDescriptorEndpoint);
    d.u8(endpointAddress);
    // Bits 0..1 give isochronous (1). Bits 2..3 give asynchronous (0x04) or adaptive (0x08).
    d.u8(in ? 0x05 : 0x09); // isochronous | asynchronous (IN) or adaptive (OUT)
    d.u16(maxPacket);
    d.u8(1); // bInterval: every frame
    d.u8(0); // bRefresh
    d.u8(0); // bSynchAddress
    d.close(s);

    // Writes a 7-byte class-specific endpoint descriptor. Its sampling-frequency bit matches the
    // endpoint-addressed rate requests that the control unit answers.
    s = d.begin();
    d.u8(0);
    d.u8(kernel::usb::kDescriptorClassEndpoint);
    d.u8(kEpGeneral);
    d.u8(0x01); // bmAttributes: sampling frequency control
    d.u8(0);    // bLockDelayUnits
    d.u16(0);   // wLockDelay
    d.close(s);
}

} // namespace

// Bytes are listed in field order. Each 16-bit id and version is split low byte first.
std::array<uint8_t, kDeviceLength> HeadsetDescriptors::device(const HeadsetModel& m) {
    return {kDeviceLength,
            kernel::usb::kDescriptorDevice,
            0x10, 0x01, // bcdUSB 1.10: a full-speed device
            0x00,       // class given per interface
            0x00,
            0x00,
            64, // bMaxPacketSize0
            static_cast<uint8_t>(m.vendorId & 0xFF), static_cast<uint8_t>(m.vendorId >> 8),
            static_cast<uint8_t>(m.productId & 0xFF), static_cast<uint8_t>(m.productId >> 8),
            static_cast<uint8_t>(m.firmwareVersion & 0xFF), static_cast<uint8_t>(m.firmwareVersion >> 8),
            kManufacturerStringIndex,
            kProductStringIndex,
            kSerialStringIndex,
            1}; // bNumConfigurations
}

std::vector<uint8_t> HeadsetDescriptors::configuration(const HeadsetModel& m) {
    std::vector<uint8_t> out;
    // This is only a capacity hint, and the vector still grows past it.
    out.reserve(256);
    DescriptorBytes d(out);

    // wTotalLength sits at offset 2 of this header. It must cover every descriptor that follows,
    // so it is patched last.
    const size_t config = d.begin();
    d.u8(0);
    d.u8(kernel::usb::kDescriptorConfiguration);
    d.u16(0); // wTotalLength, patched below
    d.u8(m.interfaceCount);
    d.u8(layout::kConfigurationValue);
    d.u8(0);    // iConfiguration
    d.u8(0x80); // bus powered
    d.u8(50);   // 100 mA
    d.close(config);

    // A model without streaming ends after one interface, and its total length is patched right
    // away.
    if (!m.hasAudioStreaming()) {
        interfaceDescriptor(d, 0, 0, 0, kVendorSpecificClass, 0);
        d.patch16(config + 2, out.size());
        return out;
    }

    interfaceDescriptor(d, layout::kControlInterface, 0, 0, kAudioClass, kAudioControlSubclass);
    // The class-specific wTotalLength sits at offset 5, after bLength, bDescriptorType,
    // bDescriptorSubtype and the 2-byte bcdADC.
    const size_t header = d.begin();
    d.u8(0);
    d.u8(kernel::usb::kDescriptorClassInterface);
    d.u8(kAcHeader);
    d.u16(0x0100); // bcdADC 1.00
    d.u16(0);      // wTotalLength of the class-specific block, patched below
    d.u8(2);       // bInCollection
    d.u8(layout::kHeadphoneInterface);
    d.u8(layout::kMicrophoneInterface);
    d.close(header);

    // Headphone path: the streaming input terminal feeds the optional volume unit, which feeds the
    // headphone output. It is always two channels.
    inputTerminal(d, layout::kUsbStreamingInputTerminal, kTerminalUsbStreaming, 2);
    uint8_t headphoneSource = layout::kUsbStreamingInputTerminal;
    if (m.hasVolumeUnit) {
        volumeFeatureUnit(d, layout::kVolumeFeatureUnit, layout::kUsbStreamingInputTerminal);
        headphoneSource = layout::kVolumeFeatureUnit;
    }
    outputTerminal(d, layout::kHeadphoneOutputTerminal, kTerminalHeadphones, headphoneSource);
    // Microphone path: the microphone input terminal feeds the streaming output terminal, with the
    // model's microphone channel count.
    inputTerminal(d, layout::kMicrophoneInputTerminal, kTerminalMicrophone, m.microphoneChannels);
    outputTerminal(d, layout::kUsbStreamingOutputTerminal, kTerminalUsbStreaming, layout::kMicrophoneInputTerminal);
    // Covers from the class header to the last terminal only, not the streaming interfaces that
    // follow.
    d.patch16(header + 5, out.size() - header);

    streamingAlternates(d, m, layout::kHeadphoneInterface, layout::kUsbStreamingInputTerminal, 2,
                        layout::kHeadphoneEndpoint, m.outMaxPacketSize);
    streamingAlternates(d, m, layout::kMicrophoneInterface, layout::kUsbStreamingOutputTerminal,
                        m.microphoneChannels, layout::kMicrophoneEndpoint, m.inMaxPacketSize);

    // The final total length covers the configuration header through the last streaming endpoint.
    d.patch16(config + 2, out.size());
    return out;
}

std::vector<uint8_t> HeadsetDescriptors::string(const HeadsetModel& m, uint8_t index) {
    std::vector<uint8_t> out;
    if (index == 0) {
        // Index 0 is the same 4-byte language list for every model.
        out = {4, kStringType, kLanguageEnglishUs & 0xFF, kLanguageEnglishUs >> 8};
        return out;
    }
    const char* text = index == kManufacturerStringIndex ? m.manufacturer
                       : index == kProductStringIndex    ? m.product
                       : index == kSerialStringIndex     ? m.serialNumber
                                                         : nullptr;
    // An unknown index returns an empty vector, which the control unit reports as a failure.
    if (text == nullptr) return out;
    // UTF-16LE of an ASCII text; bLength is one byte, so at most 126 characters.
    const size_t chars = std::min<size_t>(std::strlen(text), 126);
    out.reserve(2 + 2 * chars);
    out.push_back(static_cast<uint8_t>(2 + 2 * chars));
    out.push_back(kStringType);
    for (size_t i = 0; i < chars; ++i) {
        // Each char becomes the low byte with a zero high byte, so only ASCII text comes out as
        // the intended characters.
        out.push_back(static_cast<uint8_t>(text[i]));
        out.push_back(0);
    }
    return out;
}

} // namespace headset::softheadset
