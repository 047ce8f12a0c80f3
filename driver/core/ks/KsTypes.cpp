/*
 * Converts a Guid to and from its packed byte form and to braced text. writeTo and readFrom place
 * the fields at fixed offsets 0, 4, 6 and 8 through the wire writer and reader, and both refuse a
 * buffer shorter than kBytes.
 */
#include "core/ks/KsTypes.h"

#include <cstdio>

#include "protocol/WireBuffer.h"

namespace driver::ks {

bool Guid::writeTo(uint8_t* out, size_t size) const {
    protocol::WireWriter w(out, size);
    if (!w.has(0, kBytes)) return false;
    w.u32(0, data1);
    w.u16(4, data2);
    w.u16(6, data3);
    w.bytes(8, data4.data(), data4.size());
    return true;
}

bool Guid::readFrom(const uint8_t* in, size_t size, Guid& out) {
    protocol::WireReader r(in, size);
    if (!r.has(0, kBytes)) return false;
    Guid g;
    r.u32(0, g.data1);
    r.u16(4, g.data2);
    r.u16(6, g.data3);
    r.bytes(8, g.data4.data(), g.data4.size());
    // The result is assembled in a local Guid and assigned to out in one step.
    out = g;
    return true;
}

std::string Guid::toString(bool upperCase) const {
    const char* format = upperCase ? "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}"
                                   : "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}";
    // The text is 38 characters (two braces, 32 hex digits and four dashes) plus the terminator,
    // and the casts match what %X expects.
    char text[39];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(data1), static_cast<unsigned>(data2),
                  static_cast<unsigned>(data3), data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6],
                  data4[7]);
    return text;
}

} // namespace driver::ks
