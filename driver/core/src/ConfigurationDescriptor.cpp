#include "core/ConfigurationDescriptor.h"

#include <algorithm>

#include "kernel/UsbDevice.h"

namespace headset::driver {

ConfigurationSummary summariseConfiguration(const uint8_t* data, size_t size) {
    ConfigurationSummary s;
    if (!data || size < 9 || data[0] < 9 || data[1] != kernel::usb::kDescriptorConfiguration) return s;
    const size_t total = std::min<size_t>(size, static_cast<size_t>(data[2] | (data[3] << 8)));
    s.declaredInterfaces = data[4];
    s.configurationValue = data[5];

    bool present[256] = {};
    size_t offset = data[0];
    bool ok = true;
    while (offset + 2 <= total) {
        const uint8_t length = data[offset];
        if (length < 2 || offset + length > total) {
            ok = false;
            break;
        }
        if (data[offset + 1] == kernel::usb::kDescriptorInterface && length >= 9) present[data[offset + 2]] = true;
        offset += length;
    }
    // Interfaces are collected by number from 0 upward, in any alternate
    // setting, until the declared count is found. The search is bounded by
    // the 256 possible numbers, so a configuration that declares more
    // interfaces than it has cannot loop.
    for (int n = 0; n < 256 && s.interfaceNumbers.size() < s.declaredInterfaces; ++n)
        if (present[n]) s.interfaceNumbers.push_back(static_cast<uint8_t>(n));
    s.wellFormed = ok;
    return s;
}

} // namespace headset::driver
