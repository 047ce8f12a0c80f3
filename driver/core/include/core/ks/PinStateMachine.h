#pragma once
// Device-state changes of a streaming pin. A pin is visible to the mixer
// (in its slot of the device context) exactly while it runs: entering run
// registers it, leaving run or falling back to acquire or stop unregisters
// it. Windows moves a pin one state at a time, so only neighbouring states
// (and the same state) are accepted; anything else is refused with
// STATUS_INVALID_DEVICE_REQUEST and changes nothing.
#include "core/ks/KsTypes.h"
#include "protocol/NtStatus.h"

namespace headset::driver::ks {

enum class SlotAction { None,
                        Register,
                        Unregister };

struct PinStateChange {
    protocol::NtStatus status; // Success or InvalidDeviceRequest
    SlotAction slot;           // what to do with the pin's slot, under the slot lock
    bool running;              // the pin's running flag afterwards
};

// `running` is the flag before the change; it is kept by changes that do not
// touch the slot.
PinStateChange pinStateChange(PinState from, PinState to, bool running);

} // namespace headset::driver::ks
