#pragma once
// A GUID as Windows keeps it in memory and on the wire: a 32-bit and two
// 16-bit fields (all little-endian) and eight bytes in order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "protocol/WireBuffer.h"

namespace headset::protocol {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    static constexpr size_t kBytes = 16;

    constexpr bool operator==(const Guid&) const = default;
    constexpr bool isNull() const { return *this == Guid{}; }

    // Both return false and touch nothing when `size` is under 16 bytes.
    bool writeTo(uint8_t* out, size_t size) const {
        WireWriter w(out, size);
        if (!w.has(0, kBytes)) return false;
        w.u32(0, data1);
        w.u16(4, data2);
        w.u16(6, data3);
        w.bytes(8, data4.data(), data4.size());
        return true;
    }
    static bool readFrom(const uint8_t* in, size_t size, Guid& out) {
        WireReader r(in, size);
        if (!r.has(0, kBytes)) return false;
        Guid g;
        r.u32(0, g.data1);
        r.u16(4, g.data2);
        r.u16(6, g.data3);
        r.bytes(8, g.data4.data(), g.data4.size());
        out = g;
        return true;
    }

    // "{6994AD04-93EF-11D0-A3CC-00A0C9223196}" (upper case, as registry values
    // carry CLSIDs) or lower case, as device interface paths carry them.
    std::string toString(bool upperCase = true) const {
        const char* format = upperCase ? "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}"
                                       : "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}";
        char text[39];
        std::snprintf(text, sizeof text, format, static_cast<unsigned>(data1), static_cast<unsigned>(data2),
                      static_cast<unsigned>(data3), data4[0], data4[1], data4[2], data4[3], data4[4], data4[5],
                      data4[6], data4[7]);
        return text;
    }
};

} // namespace headset::protocol
