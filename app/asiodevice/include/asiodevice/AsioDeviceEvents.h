#pragma once
// What the driver tells a device through its ASIO host callbacks, as the
// callback slots hand it on. bufferSwitch runs on the driver's stream thread
// and must be real-time safe; the others may come from any driver thread.
#include "driverlink/IAsio.h"

namespace headset::asiodevice {

class AsioDeviceEvents {
public:
    // The driver filled buffer half `half` (0 or 1) of every input and
    // wants the same half of every output.
    virtual void bufferSwitch(driverlink::AsioLong half) = 0;
    virtual driverlink::AsioLong asioMessage(driverlink::AsioLong selector, driverlink::AsioLong value) = 0;
    virtual void sampleRateChanged(driverlink::ASIOSampleRate rate) = 0;

protected:
    ~AsioDeviceEvents() = default;
};

} // namespace headset::asiodevice
