/*
 * Gives each device its own set of plain ASIO callback functions by stamping out one template
 * instance per slot at compile time. A global array of atomic occupant pointers ties a slot to a
 * device. claim and release change the pointer with compare-and-exchange, and each slot's
 * functions load it with acquire order and forward to the device, doing nothing while it is null.
 * callbacksFor hands out the prebuilt function set of a slot index.
 */
#include "asiodevice/AsioCallbackSlots.h"

#include <array>
#include <atomic>
#include <utility>

namespace headset::asiodevice {

using namespace driverlink;

namespace {

// Zero-initialised, so every slot starts free; an entry's index is its slot number.
std::array<std::atomic<AsioDeviceEvents*>, AsioCallbackSlots::kSlotCount> occupants{};

// Slot is a compile-time constant, so each instantiation has distinct static functions whose
// addresses differ from slot to slot.
template <int Slot>
struct SlotFunctions {
    static void bufferSwitch(AsioLong half, ASIOBool) {
        if (auto* device = occupants[Slot].load(std::memory_order_acquire)) device->bufferSwitch(half);
    }
    // This device takes no time information; the switch itself is what counts.
    static ASIOTime* bufferSwitchTimeInfo(ASIOTime*, AsioLong half, ASIOBool) {
        if (auto* device = occupants[Slot].load(std::memory_order_acquire)) device->bufferSwitch(half);
        return nullptr;
    }
    static AsioLong asioMessage(AsioLong selector, AsioLong value, void*, double*) {
        if (auto* device = occupants[Slot].load(std::memory_order_acquire)) return device->asioMessage(selector, value);
        return 0;
    }
    static void sampleRateDidChange(ASIOSampleRate rate) {
        if (auto* device = occupants[Slot].load(std::memory_order_acquire)) device->sampleRateChanged(rate);
    }
    // The four pointers in the order ASIOCallbacks takes them: switch, rate change, message,
    // switch with time info.
    static constexpr ASIOCallbacks set{&bufferSwitch, &sampleRateDidChange, &asioMessage, &bufferSwitchTimeInfo};
};

// Expands to one initializer per slot, so kTable[i] is SlotFunctions<i>::set, for i from 0 to 15
// with kSlotCount 16.
template <int... Slots>
constexpr std::array<ASIOCallbacks, sizeof...(Slots)> makeTable(std::integer_sequence<int, Slots...>) {
    return {SlotFunctions<Slots>::set...};
}

constexpr auto kTable = makeTable(std::make_integer_sequence<int, AsioCallbackSlots::kSlotCount>{});

} // namespace

int AsioCallbackSlots::claim(AsioDeviceEvents& device) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        AsioDeviceEvents* expected = nullptr;
        // The exchange succeeds only while the slot holds nullptr, so two devices claiming at once
        // never get the same slot. A failed exchange overwrites expected, which is why it is reset
        // on each iteration.
        if (occupants[slot].compare_exchange_strong(expected, &device, std::memory_order_acq_rel)) return slot;
    }
    return -1;
}

void AsioCallbackSlots::release(int slot, const AsioDeviceEvents& device) {
    if (slot < 0 || slot >= kSlotCount) return;
    auto* expected = const_cast<AsioDeviceEvents*>(&device);
    // The slot is cleared only if this device still holds it; a slot held by another device is
    // left alone.
    occupants[slot].compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

// occupiedSlots scans every entry, so the answer can be out of date as soon as another claim
// happens.
bool AsioCallbackSlots::hasFreeSlot() { return occupiedSlots() < kSlotCount; }

int AsioCallbackSlots::occupiedSlots() {
    int count = 0;
    for (const auto& occupant : occupants)
        if (occupant.load(std::memory_order_acquire)) ++count;
    return count;
}

// No bounds check: slot must be 0 to kSlotCount-1, which holds after a successful claim; the
// device constructor never calls this with -1.
ASIOCallbacks AsioCallbackSlots::callbacksFor(int slot) { return kTable[static_cast<size_t>(slot)]; }

} // namespace headset::asiodevice
