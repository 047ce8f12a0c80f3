#pragma once
// The USB part of device start: identity from the device descriptor, the
// configuration with all its interfaces, the streaming interfaces and their
// isochronous pipes. Failures leave the identity at 0 and the pipes absent;
// the start goes on.
namespace headset::driver {

class DeviceContext;

void configureUsb(DeviceContext& device);

} // namespace headset::driver
