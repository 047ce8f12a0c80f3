// The sixteen callback slots: each set of functions reaches only the device
// in its own slot, a free slot swallows calls, and the seventeenth claim fails.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "asiodevice/AsioCallbackSlots.h"

using namespace headset;

namespace {

using asiodevice::AsioCallbackSlots;
using namespace driverlink;

struct Listener final : asiodevice::AsioDeviceEvents {
    int switches = 0, lastHalf = -1, messages = 0, rateChanges = 0;
    void bufferSwitch(AsioLong half) override { ++switches, lastHalf = half; }
    AsioLong asioMessage(AsioLong selector, AsioLong value) override { return ++messages, selector * 100 + value; }
    void sampleRateChanged(ASIOSampleRate) override { ++rateChanges; }
};

TEST(AsioCallbackSlots, EachSlotsFunctionsReachOnlyItsOccupant) {
    std::array<Listener, AsioCallbackSlots::kSlotCount> listeners;
    std::vector<int> slots;
    for (auto& l : listeners) slots.push_back(AsioCallbackSlots::claim(l));
    Listener extra;
    EXPECT_EQ(AsioCallbackSlots::claim(extra), -1);
    EXPECT_FALSE(AsioCallbackSlots::hasFreeSlot());

    for (int i = 0; i < AsioCallbackSlots::kSlotCount; ++i) {
        ASSERT_EQ(slots[size_t(i)], i);
        ASIOCallbacks set = AsioCallbackSlots::callbacksFor(i);
        set.bufferSwitch(i % 2, ASIOTrue);
        EXPECT_EQ(set.bufferSwitchTimeInfo(nullptr, 1, ASIOTrue), nullptr);
        EXPECT_EQ(set.asioMessage(3, i, nullptr, nullptr), 300 + i);
        set.sampleRateDidChange(44100.0);
    }
    for (size_t i = 0; i < listeners.size(); ++i) {
        EXPECT_EQ(listeners[i].switches, 2) << i;
        EXPECT_EQ(listeners[i].lastHalf, 1) << i;
        EXPECT_EQ(listeners[i].messages, 1) << i;
        EXPECT_EQ(listeners[i].rateChanges, 1) << i;
    }

    // A freed slot swallows its calls and is the next one handed out.
    AsioCallbackSlots::release(5, listeners[5]);
    AsioCallbackSlots::callbacksFor(5).bufferSwitch(0, ASIOTrue);
    EXPECT_EQ(AsioCallbackSlots::callbacksFor(5).asioMessage(3, 0, nullptr, nullptr), 0);
    EXPECT_EQ(listeners[5].switches, 2);
    // Releasing with the wrong occupant changes nothing.
    AsioCallbackSlots::release(6, listeners[5]);
    EXPECT_EQ(AsioCallbackSlots::claim(extra), 5);
    AsioCallbackSlots::callbacksFor(5).bufferSwitch(0, ASIOTrue);
    EXPECT_EQ(extra.switches, 1);

    AsioCallbackSlots::release(5, extra);
    for (int i = 0; i < AsioCallbackSlots::kSlotCount; ++i) AsioCallbackSlots::release(i, listeners[size_t(i)]);
    EXPECT_EQ(AsioCallbackSlots::occupiedSlots(), 0);
}

} // namespace
