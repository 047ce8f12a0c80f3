#pragma once
// The interface / alternate setting / endpoint structure of one configuration
// descriptor, parsed from its bytes. The software headset answers selection
// and transfer requests from this table, so it validates against exactly what
// it reports to the host.
#include <cstdint>
#include <string>

#include "kernel/UsbDevice.h"

namespace headset::softheadset {

class ConfigurationLayout {
public:
    static constexpr uint32_t kMaxInterfaces = 8;
    static constexpr uint32_t kMaxAlternates = 4;

    struct Alternate {
        uint8_t number = 0;
        uint32_t endpointCount = 0;
        kernel::UsbPipeInfo endpoints[kernel::kMaxPipesPerInterface]{};
    };
    struct Interface {
        uint8_t number = 0;
        uint32_t alternateCount = 0;
        Alternate alternates[kMaxAlternates]{};
    };

    // Parses `length` bytes of a configuration descriptor and everything that
    // follows it. False with a reason in `error` when a descriptor is
    // truncated, has a length below 2, the total length disagrees, or the
    // structure does not fit this table.
    bool parse(const uint8_t* bytes, size_t length, std::string& error);

    uint8_t configurationValue() const { return configurationValue_; }
    uint32_t interfaceCount() const { return interfaceCount_; }
    const Interface* findInterface(uint8_t number) const;
    const Alternate* findAlternate(uint8_t interfaceNumber, uint8_t alternate) const;

private:
    uint8_t configurationValue_ = 0;
    uint32_t interfaceCount_ = 0;
    Interface interfaces_[kMaxInterfaces]{};
};

} // namespace headset::softheadset
