#pragma once
// What the driver does differently per headset model, as a table keyed by
// product id (for the maker's vendor id).
#include <cstdint>
#include <string_view>

namespace headset::driver {

enum class HardwareVolume { None,
                            K2,
                            K2b };

struct ModelTraits {
    uint16_t productId; // 0 for "any other device"
    std::string_view displayName;
    HardwareVolume hardwareVolume;
};

const ModelTraits& modelTraits(uint16_t vendorId, uint16_t productId);

} // namespace headset::driver
