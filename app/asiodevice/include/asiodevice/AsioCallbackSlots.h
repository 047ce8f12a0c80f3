#pragma once
// The ASIO host callbacks are plain function pointers without a context
// argument, so each open device needs functions of its own. There are
// kSlotCount slots; each has its own set of four static functions that
// forward to whatever device occupies the slot, and do nothing while the
// slot is free. A device claims a slot when it is made and frees it when it
// goes, so the limit is kSlotCount devices at once.
//
// Claiming and freeing happen on the message thread; the functions run on
// driver threads and read the occupant atomically.
#include "asiodevice/AsioDeviceEvents.h"
#include "driverlink/IAsio.h"

namespace headset::asiodevice {

class AsioCallbackSlots {
public:
    static constexpr int kSlotCount = 16;

    // The lowest free slot, now taken by `device`; -1 when all are taken.
    static int claim(AsioDeviceEvents& device);
    // Frees the slot if `device` holds it.
    static void release(int slot, const AsioDeviceEvents& device);
    static bool hasFreeSlot();
    static int occupiedSlots();

    // The four functions of `slot` (0 <= slot < kSlotCount).
    static driverlink::ASIOCallbacks callbacksFor(int slot);
};

} // namespace headset::asiodevice
