#pragma once
// Makes the in-process ASIO engine the way a COM server's entry point
// would hand it out, without the system's class registry: a class factory
// on the engine's entry of the factory table, then CreateInstance with no
// outer object and the engine's class identifier. The steps are announced
// on the debugger channel ("DllGetClassObject", "DllGetClassObject1",
// "DllGetClassObject_OK") so a developer can follow a load that hangs.
#include "driverlink/IAsio.h"

namespace headset::asiodevice {

// The new engine with one reference held by the caller, or nullptr.
driverlink::IASIO* createAsioEngine();

// Where devices get their engine: createAsioEngine unless replaced (tests
// hand in engines of their own). nullptr restores the default. Message thread.
using AsioEngineMaker = driverlink::IASIO* (*)();
void setAsioEngineMaker(AsioEngineMaker maker);
driverlink::IASIO* makeAsioEngine();

} // namespace headset::asiodevice
