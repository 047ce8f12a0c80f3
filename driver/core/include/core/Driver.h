#pragma once
// The loaded driver: its service key (settings), its devices' plug-and-play
// and power entry points, the device-control entry point and system
// shutdown. One instance per driver load.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/DeviceProperties.h"
#include "core/SettingsStore.h"
#include "kernel/IoRequest.h"
#include "kernel/Registry.h"
#include "kernel/UsbDevice.h"

namespace headset::driver {

class DeviceContext;

enum class PowerState { D0 = 0,
                        D1,
                        D2,
                        D3 };

struct DeviceCapabilities {
    bool surpriseRemovalOk = false;
};

class Driver {
public:
    // Requests with codes other than the three private ones go to the
    // kernel-streaming class dispatch.
    using ClassDispatch = protocol::NtStatus (*)(DeviceContext&, kernel::IoRequest&);

    // Driver entry: remembers the service key path (at most 2000 bytes of it).
    Driver(kernel::RegistryHive& hive, std::string_view registryPath);
    ~Driver();

    static constexpr size_t kRegistryPathBytes = 2000;
    const std::string& registryPath() const { return registryPath_; }
    kernel::RegistryHive& registry() { return hive_; }
    const SettingsStore& settings() const { return settings_; }

    // Device dispatch table.
    std::unique_ptr<DeviceContext> addDevice(kernel::UsbDevice& usb, DeviceProperties properties);
    protocol::NtStatus startDevice(DeviceContext& device);
    void stopDevice(DeviceContext& device);
    void removeDevice(DeviceContext& device);
    void surpriseRemoval(DeviceContext& device);
    void queryCapabilities(DeviceCapabilities& caps);
    void setPower(DeviceContext& device, PowerState state);

    // Device control: the three private codes, everything else to the class.
    // Completes the request unless it was parked (STATUS_PENDING).
    protocol::NtStatus deviceControl(DeviceContext& device, kernel::IoRequest& request);
    void setClassDispatch(ClassDispatch dispatch) { classDispatch_ = dispatch; }

    // System shutdown: every device registered at start saves its settings
    // and stops streaming.
    void shutdown();

    // Called by the device context's destructor.
    void unregisterShutdown(DeviceContext& device);

private:
    kernel::RegistryHive& hive_;
    std::string registryPath_;
    SettingsStore settings_;
    ClassDispatch classDispatch_;
    std::mutex shutdownLock_;
    std::vector<DeviceContext*> shutdownList_;
};

} // namespace headset::driver
