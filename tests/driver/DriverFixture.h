#pragma once
// A driver loaded against a fresh registry, one software headset on the
// manual frame clock, and helpers that send real request buffers through
// the driver's device-control entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DeviceContext.h"
#include "core/Driver.h"
#include "headset/FrameClock.h"
#include "headset/HeadsetModel.h"
#include "headset/SoftwareHeadset.h"
#include "kernel/IoRequest.h"
#include "kernel/KernelEvent.h"
#include "kernel/Registry.h"
#include "protocol/ControlCodes.h"
#include "protocol/NtStatus.h"
#include "protocol/RequestLayouts.h"

namespace headset::drivertest {

using protocol::NtStatus;

constexpr const char* kServiceKey = "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\brimvolta-velorcn-service";

// The calling process's handle table: handle values name test events.
class TestHandles : public kernel::CallerHandles {
public:
    uint64_t add(std::shared_ptr<kernel::KernelEvent> event);
    std::shared_ptr<kernel::SignalTarget> referenceEvent(uint64_t handle) override;

private:
    std::map<uint64_t, std::shared_ptr<kernel::KernelEvent>> events_;
    uint64_t next_ = 0x40;
};

struct Reply {
    NtStatus status = NtStatus::Pending;
    std::vector<uint8_t> output;
    uint32_t word(size_t n) const;
};

// A request in flight (for parked requests such as LINK_WATCH).
struct ParkedRequest {
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    std::unique_ptr<kernel::IoRequest> request;
    int completions = 0;
};

class DriverFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Plug and play: a new device context for `model` and its start.
    void plugIn(const char* model = "k3");
    void startDevice();
    void unplugDevice();  // removal of the context (settings saved)
    void restartDevice(); // removal, then a new context on the same headset

    Reply send(uint32_t code, const std::vector<uint8_t>& input, size_t outputSize);
    Reply set(protocol::SetCommand c, uint32_t a2 = 0, uint32_t a3 = 0);
    Reply get(protocol::GetCommand c);
    protocol::DeviceState deviceState();
    protocol::MixerState mixerState();
    Reply link(protocol::LinkCommand c, uint32_t token, size_t outputSize = 0);
    uint32_t openLink(uint64_t handle = 0);
    std::unique_ptr<ParkedRequest> park(uint32_t code, std::vector<uint8_t> input, size_t outputSize);

    // Registry helpers on the service key.
    void storeDword(const char* name, uint32_t value);
    void storeString(const char* name, const char* value);
    bool storedDword(const char* name, uint32_t& value);

    std::filesystem::path stateDir_;
    std::unique_ptr<kernel::RegistryHive> hive_;
    std::unique_ptr<driver::Driver> driver_;
    std::unique_ptr<softheadset::FrameClock> clock_;
    std::unique_ptr<softheadset::SoftwareHeadset> headset_;
    std::unique_ptr<driver::DeviceContext> device_;
    TestHandles handles_;
    // When set, the device is added on this bus instead of the headset
    // itself (it must outlive the device).
    kernel::UsbDevice* usbOverride_ = nullptr;
};

} // namespace headset::drivertest
