#pragma once
// Selectors of the ASIO interface that the driver declaration leaves out
// because the engine never sends or answers them, but which a host asks or
// answers: asioMessage selectors beyond kAsioSupportsTimeCode and the
// future() query for overload reports.
#include "driverlink/IAsio.h"

namespace headset::asiodevice {

constexpr driverlink::AsioLong kAsioSupportsInputMonitor = 10;
constexpr driverlink::AsioLong kAsioOverload = 15;
constexpr driverlink::AsioLong kAsioCanReportOverload = 0x24042012;

} // namespace headset::asiodevice
