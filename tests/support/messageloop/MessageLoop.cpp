/*
 * Test helpers that run the JUCE message loop in 5 ms slices. pumpUntil polls a condition against
 * a steady-clock deadline, runPosted waits for a marker posted behind existing messages, and
 * pumpFor just runs for a fixed time.
 */
#include "MessageLoop.h"

#include <memory>

namespace headset::testloop {

bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // Checks once more after the deadline, so the last slice's work still counts.
        if (std::chrono::steady_clock::now() > end) return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

bool runPosted(std::chrono::milliseconds timeout) {
    auto reached = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([reached] { *reached = true; });
    return pumpUntil([reached] { return *reached; }, timeout);
}

void pumpFor(std::chrono::milliseconds duration) {
    pumpUntil([] { return false; }, duration);
}

} // namespace headset::testloop
