#pragma once
// Helpers shared by the software headset tests: a headset on a manual clock,
// control requests in one call, and isochronous transfers that own their
// buffers and record their completions.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "headset/FrameClock.h"
#include "headset/HeadsetModel.h"
#include "headset/SoftwareHeadset.h"
#include "kernel/ExecutionLevel.h"
#include "kernel/UsbDevice.h"

namespace headset::softheadset::testing {

using kernel::NtStatus;
namespace usb = headset::kernel::usb;

inline const HeadsetModel& model(const char* key) {
    const HeadsetModel* m = findHeadsetModel(key);
    EXPECT_NE(m, nullptr) << key;
    return *m;
}

struct ControlResult {
    NtStatus status = NtStatus::Pending;
    std::vector<uint8_t> data;
    int completions = 0;
};

inline ControlResult control(kernel::UsbDevice& device, uint8_t requestType, uint8_t request, uint16_t value,
                             uint16_t index, uint16_t length, std::vector<uint8_t> out = {}) {
    ControlResult r;
    kernel::UsbControlTransfer t;
    t.setup = {requestType, request, value, index, length};
    r.data = out.empty() ? std::vector<uint8_t>(length) : out;
    t.data = r.data.data();
    t.context = &r;
    t.completion = [](kernel::UsbControlTransfer&, void* c) { ++static_cast<ControlResult*>(c)->completions; };
    r.status = device.submitControl(t);
    EXPECT_EQ(r.completions, 1) << "control transfers complete before submit returns";
    EXPECT_EQ(t.status, r.status);
    r.data.resize(t.actualLength);
    return r;
}

inline std::vector<uint8_t> rateBytes(uint32_t rate) {
    return {static_cast<uint8_t>(rate), static_cast<uint8_t>(rate >> 8), static_cast<uint8_t>(rate >> 16)};
}

inline NtStatus setRate(kernel::UsbDevice& device, uint8_t endpoint, uint32_t rate) {
    return control(device, usb::kTypeClass | usb::kRecipientEndpoint, usb::kAudioSetCur, 0x0100, endpoint, 3,
                   rateBytes(rate))
        .status;
}

// Selects the configuration and puts both streaming interfaces in alternate 1.
inline void startStreaming(SoftwareHeadset& h) {
    const uint8_t interfaces[] = {0, 1, 2};
    ASSERT_EQ(h.selectConfiguration(1, interfaces, 3), NtStatus::Success);
    kernel::UsbInterfaceSelection sel;
    ASSERT_EQ(h.selectInterface(1, 1, sel), NtStatus::Success);
    ASSERT_EQ(h.selectInterface(2, 1, sel), NtStatus::Success);
}

// One isochronous transfer with its own buffer, laid out the way the driver
// lays out its requests (packet i at i × max packet).
struct IsoSlot {
    kernel::UsbIsochronousTransfer transfer;
    std::vector<uint8_t> buffer;
    int completions = 0;
    std::vector<NtStatus> statuses;
    kernel::ExecutionLevel levelSeen = kernel::ExecutionLevel::Passive;
    // Called from the completion after it was recorded (resubmission and the like).
    std::function<void(IsoSlot&)> onComplete;

    IsoSlot(uint8_t endpoint, uint32_t packets, uint32_t maxPacket, const std::vector<uint32_t>& outLengths = {}) {
        buffer.assign(size_t{packets} * maxPacket, 0);
        transfer.endpointAddress = endpoint;
        transfer.buffer = buffer.data();
        transfer.bufferLength = static_cast<uint32_t>(buffer.size());
        transfer.packetCount = packets;
        for (uint32_t i = 0; i < packets; ++i) {
            transfer.packets[i].offset = i * maxPacket;
            transfer.packets[i].length = i < outLengths.size() ? outLengths[i] : 0;
        }
        transfer.context = this;
        transfer.completion = [](kernel::UsbIsochronousTransfer& t, void* c) {
            auto* self = static_cast<IsoSlot*>(c);
            ++self->completions;
            self->statuses.push_back(t.status);
            self->levelSeen = kernel::currentExecutionLevel();
            if (self->onComplete) self->onComplete(*self);
        };
    }
    IsoSlot(const IsoSlot&) = delete;
    IsoSlot& operator=(const IsoSlot&) = delete;

    // The IN packets' payloads, one after another.
    std::vector<uint8_t> received() const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < transfer.packetCount; ++i) {
            const auto& p = transfer.packets[i];
            out.insert(out.end(), buffer.begin() + p.offset, buffer.begin() + p.offset + p.length);
        }
        return out;
    }
};

inline std::vector<int16_t> toSamples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return s;
}

// A headset on a manual clock, the fixture of most tests.
struct ManualHeadset {
    FrameClock clock{FrameClock::Mode::Manual};
    SoftwareHeadset headset;
    explicit ManualHeadset(const char* key) : headset(model(key), clock) {}
};

} // namespace headset::softheadset::testing
