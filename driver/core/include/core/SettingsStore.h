#pragma once
// Reads and writes the settings record under the driver's service key.
// Every registry failure is ignored: the driver then runs with the defaults
// or with the values it holds.
#include <string>

#include "core/SettingsRecord.h"
#include "kernel/Registry.h"

namespace headset::driver {

class SettingsStore {
public:
    SettingsStore(kernel::RegistryHive& hive, std::string serviceKeyPath);

    // Defaults, overridden by every stored REG_DWORD that is valid.
    SettingsRecord load() const;
    // Writes every value except "rate", "usbbuf" and "asiobuf", which are
    // written the moment they change.
    void save(const SettingsRecord& record) const;
    void writeRate(int32_t rate) const { writeOne(Setting::Rate, rate); }
    void writeUsbBuffer(int32_t level) const { writeOne(Setting::UsbBuf, level); }
    void writeAsioBuffer(int32_t frames) const { writeOne(Setting::AsioBuf, frames); }

    const std::string& keyPath() const { return keyPath_; }

private:
    void writeOne(Setting s, int32_t value) const;

    kernel::RegistryHive& hive_;
    std::string keyPath_;
};

} // namespace headset::driver
