#pragma once
// The JUCE message loop for tests: timers and posted messages run while a
// test waits for something.
#include <chrono>
#include <functional>

#include <juce_events/juce_events.h>

namespace headset::testloop {

// Runs the message loop until the condition holds or the time is up.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
void pumpFor(std::chrono::milliseconds duration);
// Runs the message loop until every message posted before the call has been
// delivered (the queue is first in, first out); false if that took longer
// than the timeout.
bool runPosted(std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace headset::testloop
