#pragma once
// Just enough of a USB configuration descriptor walk for the start sequence:
// the configuration value, the declared interface count and which interface
// numbers are present. Every descriptor's length is checked before use; a
// malformed walk stops at the damage.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace headset::driver {

struct ConfigurationSummary {
    uint8_t configurationValue = 0;
    uint8_t declaredInterfaces = 0;
    std::vector<uint8_t> interfaceNumbers; // found, ascending, each once
    bool wellFormed = false;
};

ConfigurationSummary summariseConfiguration(const uint8_t* data, size_t size);

} // namespace headset::driver
