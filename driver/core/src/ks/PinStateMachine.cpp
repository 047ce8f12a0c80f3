/*
 * Table-driven pin state changes. pinStateChange looks up the from/to pair and returns a status,
 * what to do with the pin's mixer slot, and the new running flag. A pair missing from the table
 * fails, so a pin moves one step at a time: Run to Stop, for instance, must pass through Pause and
 * Acquire.
 */
#include "core/ks/PinStateMachine.h"

namespace headset::driver::ks {

namespace {

// What a transition does to the running flag.
enum class Running { Keep,
                     Set,
                     Clear };

struct Transition {
    PinState from;
    PinState to;
    SlotAction slot;
    Running running;
};

// Leaving run clears the running flag together with the slot, so the flag
// never claims a pin the mixer cannot see.
constexpr Transition kTransitions[] = {
    {PinState::Stop, PinState::Acquire, SlotAction::None, Running::Keep},
    {PinState::Acquire, PinState::Stop, SlotAction::Unregister, Running::Clear},
    {PinState::Acquire, PinState::Pause, SlotAction::None, Running::Keep},
    {PinState::Acquire, PinState::Run, SlotAction::Register, Running::Set},
    {PinState::Pause, PinState::Run, SlotAction::Register, Running::Set},
    {PinState::Pause, PinState::Acquire, SlotAction::Unregister, Running::Clear},
    {PinState::Run, PinState::Pause, SlotAction::Unregister, Running::Clear},
};

} // namespace

// Same state: success with no slot action. For example, Pause→Run gives Register with running
// true, Run→Pause gives Unregister with running false, and Stop→Run is not listed, so it returns
// InvalidDeviceRequest with the flag unchanged.
PinStateChange pinStateChange(PinState from, PinState to, bool running) {
    if (from == to) return {protocol::NtStatus::Success, SlotAction::None, running};
    for (const Transition& t : kTransitions) {
        if (t.from != from || t.to != to) continue;
        // Keep carries the caller's flag over; otherwise it is true for Set and false for Clear.
        const bool after = t.running == Running::Keep ? running : t.running == Running::Set;
        return {protocol::NtStatus::Success, t.slot, after};
    }
    return {protocol::NtStatus::InvalidDeviceRequest, SlotAction::None, running};
}

} // namespace headset::driver::ks
