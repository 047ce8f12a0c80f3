// Device-state changes of a streaming pin and what they do to its slot.
#include <gtest/gtest.h>

#include "core/ks/PinStateMachine.h"

namespace {

using namespace headset::driver::ks;
using headset::protocol::NtStatus;

// Short aliases keep the sixteen-row table aligned.
constexpr PinState S = PinState::Stop, A = PinState::Acquire, P = PinState::Pause, R = PinState::Run;

// Covers all sixteen pairs. The running flag passed in is true only when starting from Run. Stop
// and Pause cannot be crossed in either direction, and Run can only be left toward Pause. Entering
// Run registers the slot. Leaving Run, going from Pause to Acquire, and going from Acquire to Stop
// unregister it, while refused changes leave the running flag as it was.
TEST(PinStateMachine, EveryPairOfStates) {
    struct Case {
        PinState from, to;
        NtStatus status;
        SlotAction slot;
        bool runningAfter; // starting from running = (from == Run)
    };
    const Case cases[] = {
        {S, S, NtStatus::Success, SlotAction::None, false},
        {S, A, NtStatus::Success, SlotAction::None, false},
        {S, P, NtStatus::InvalidDeviceRequest, SlotAction::None, false},
        {S, R, NtStatus::InvalidDeviceRequest, SlotAction::None, false},
        {A, S, NtStatus::Success, SlotAction::Unregister, false},
        {A, A, NtStatus::Success, SlotAction::None, false},
        {A, P, NtStatus::Success, SlotAction::None, false},
        {A, R, NtStatus::Success, SlotAction::Register, true},
        {P, S, NtStatus::InvalidDeviceRequest, SlotAction::None, false},
        {P, A, NtStatus::Success, SlotAction::Unregister, false},
        {P, P, NtStatus::Success, SlotAction::None, false},
        {P, R, NtStatus::Success, SlotAction::Register, true},
        {R, S, NtStatus::InvalidDeviceRequest, SlotAction::None, true},
        {R, A, NtStatus::InvalidDeviceRequest, SlotAction::None, true},
        {R, P, NtStatus::Success, SlotAction::Unregister, false},
        {R, R, NtStatus::Success, SlotAction::None, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.from) << " -> " << static_cast<int>(c.to));
        const PinStateChange change = pinStateChange(c.from, c.to, c.from == R);
        EXPECT_EQ(change.status, c.status);
        EXPECT_EQ(change.slot, c.slot);
        EXPECT_EQ(change.running, c.runningAfter);
    }
}

TEST(PinStateMachine, AStreamClimbsToRunAndBackWithOneRegistrationEach) {
    // Climbs to Run one step at a time and back down, then jumps from Acquire straight to Run and
    // descends again.
    const PinState path[] = {S, A, P, R, P, A, S, A, R, P, A, S};
    bool running = false;
    int registered = 0;
    for (size_t i = 1; i < std::size(path); ++i) {
        const PinStateChange c = pinStateChange(path[i - 1], path[i], running);
        ASSERT_EQ(c.status, NtStatus::Success) << i;
        if (c.slot == SlotAction::Register) ++registered;
        // The count is not lowered below zero, because Unregister also comes on the
        // Pause-to-Acquire and Acquire-to-Stop steps when nothing is registered.
        if (c.slot == SlotAction::Unregister && registered > 0) --registered;
        running = c.running;
        EXPECT_EQ(running, path[i] == R) << i;
        // The slot must be registered exactly once while in Run and not at all otherwise.
        EXPECT_EQ(registered, path[i] == R ? 1 : 0) << i;
    }
}

} // namespace
