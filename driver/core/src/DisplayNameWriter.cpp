/*
 * Writes the model's display name into the device's enumeration key. For each hardware id it tries
 * two roots and stops at the first whose key opens. Nothing is written when the device key name is
 * empty.
 */
#include "core/DisplayNameWriter.h"

#include <memory>
#include <string>

namespace headset::driver {

void writeDisplayName(kernel::RegistryHive& hive, const DeviceProperties& device, std::string_view displayName) {
    if (device.deviceKeyName.empty()) return;
    bool first = true;
    for (std::string id : device.hardwareIds) {
        if (first) {
            // The first id is cut at its first comma.
            if (auto comma = id.find(','); comma != std::string::npos) id.resize(comma);
            first = false;
        }
        // An empty id is skipped, including a first id that begins with a comma.
        if (id.empty()) continue;
        for (const char* root : {"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Enum\\", "\\Registry\\Machine\\Enum\\"}) {
            std::unique_ptr<kernel::RegistryKey> key;
            if (hive.openKey(std::string(root) + id + "\\" + device.deviceKeyName, false, key) !=
                protocol::NtStatus::Success)
                continue;
            key->setString(kDisplayNameValue, displayName);
            break;
        }
    }
}

} // namespace headset::driver
