#pragma once
// The class identifier of our in-process ASIO engine. It also serves as the
// engine's interface identifier, as ASIO drivers do; the audio device type
// creates the engine with it.
#include "driverlink/ComBasics.h"

namespace headset::driverlink {

// {7C3E1A52-9D4B-4F61-B8A2-3E5D90C4A7F1}
constexpr GUID kMyAsioClassId = {0x7C3E1A52, 0x9D4B, 0x4F61, {0xB8, 0xA2, 0x3E, 0x5D, 0x90, 0xC4, 0xA7, 0xF1}};

} // namespace headset::driverlink
