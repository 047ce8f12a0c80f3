#pragma once
// Where a running streaming pin registers so the mixer can find it. The slot
// lock is held by the mixer for the whole pin transfer and by the pin while
// it registers or unregisters, so a pin never leaves while the mixer uses it.
#include "kernel/SpinLock.h"

namespace headset::driver {

class StreamPin;

struct PinSlot {
    kernel::SpinLock lock;
    StreamPin* pin = nullptr; // guarded by lock
};

} // namespace headset::driver
