/*
 * Maps a vendor and product ID to a model's name and hardware volume kind through a constant
 * table.
 */
#include "core/ModelTraits.h"

#include "protocol/ProductIds.h"

namespace headset::driver {

namespace {

using namespace protocol;

constexpr ModelTraits kModels[] = {
    {kProductK1, "K1 USB Gaming Headset", HardwareVolume::None},
    {kProductK2, "K2 USB Gaming Headset", HardwareVolume::K2},
    // K2b and K2c share one name.
    {kProductK2b, "K2 Plus USB Gaming Headset", HardwareVolume::K2b},
    {kProductK2c, "K2 Plus USB Gaming Headset", HardwareVolume::None},
    {kProductK3, "K3 USB Gaming Headset", HardwareVolume::None},
    {kProductK4, "K4 USB Gaming Headset", HardwareVolume::None},
};
constexpr ModelTraits kOtherDevice{0, "USB Audio Headset", HardwareVolume::None};

} // namespace

const ModelTraits& modelTraits(uint16_t vendorId, uint16_t productId) {
    // Only the maker's vendor ID is looked up. Any other device, or an unlisted product, gets the
    // generic entry with no hardware volume.
    if (vendorId == kMakerVendorId)
        for (const auto& m : kModels)
            if (m.productId == productId) return m;
    return kOtherDevice;
}

} // namespace headset::driver
