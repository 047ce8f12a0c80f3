#pragma once
// Writes the model's display name into the device's enumeration keys so that
// the system lists the headset under a readable name. Failures are ignored.
#include <string_view>

#include "core/DeviceProperties.h"
#include "kernel/Registry.h"

namespace headset::driver {

constexpr std::string_view kDisplayNameValue = "FriendlyName";

void writeDisplayName(kernel::RegistryHive& hive, const DeviceProperties& device, std::string_view displayName);

} // namespace headset::driver
