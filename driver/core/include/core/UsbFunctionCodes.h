#pragma once
// Request block function codes of class and vendor control transfers, and
// the request type byte each one puts on the wire.
#include <cstdint>

namespace headset::driver {

// False for a function code that is not a class or vendor transfer.
bool requestTypeForFunction(uint8_t function, bool deviceToHost, uint8_t& requestType);

} // namespace headset::driver
