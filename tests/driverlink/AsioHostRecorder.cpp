/*
 * Gives the plain-function ASIO callbacks a recorder to work on. The constructor stores itself in
 * a file-level pointer that both callbacks read, so only one recorder can be live at a time, and
 * no callback may run after the destructor clears that pointer. bufferSwitch writes the negated
 * input into the output of the same half. Then, under the lock, it appends the half index and each
 * channel's first input sample. asioMessage counts reset requests apart from every other selector.
 */
#include "AsioHostRecorder.h"

#include <chrono>
#include <thread>

#include "AllocationCounter.h"

namespace headset::driverlink_test {

using namespace driverlink;

namespace {
// Host callbacks are plain functions: they find the recorder through this.
AsioHostRecorder* current = nullptr;

void bufferSwitch(AsioLong half, ASIOBool) {
    AsioHostRecorder& r = *current;
    // Counting is switched on from inside the callback, so it marks whichever thread the engine
    // streams on.
    if (r.countStreamAllocations) testsupport::AllocationCounter::countThisThread();
    for (int k = 0; k < AsioHostRecorder::kChannels; ++k)
        for (int f = 0; f < AsioHostRecorder::kFrames; ++f)
            r.output(k, half)[f] = static_cast<int16_t>(-r.input(k, half)[f]);
    {
        std::lock_guard<std::mutex> lock(r.lock);
        r.halves.push_back(half);
        for (int k = 0; k < AsioHostRecorder::kChannels; ++k) r.firstInputs.push_back(r.input(k, half)[0]);
    }
    // fetch_add returns the count from before this switch, so stallAtSwitch 0 stalls the very
    // first switch, and the default of -1 never matches.
    if (r.switches.fetch_add(1) == r.stallAtSwitch.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(r.stallMs.load()));
}

AsioLong asioMessage(AsioLong selector, AsioLong, void*, double*) {
    if (selector == kAsioResetRequest) {
        // stop runs before the counter rises, so a test that waits on resetRequests finds the
        // engine already stopped.
        if (IASIO* engine = current->stopOnReset.load()) engine->stop();
        current->resetRequests.fetch_add(1);
    } else
        current->otherMessages.fetch_add(1);
    return 1;
}
} // namespace

AsioHostRecorder::AsioHostRecorder() {
    current = this;
    // Recording must not allocate on the stream thread itself.
    halves.reserve(2048);
    // One frame-0 sample per channel for each switch: six entries here for every entry of halves.
    firstInputs.reserve(6 * 2048);
    callbacks.bufferSwitch = &bufferSwitch;
    callbacks.asioMessage = &asioMessage;
    fillInfos();
}

AsioHostRecorder::~AsioHostRecorder() { current = nullptr; }

void AsioHostRecorder::fillInfos() {
    for (int i = 0; i < 2 * kChannels; ++i) {
        infos[i].isInput = i < kChannels ? ASIOTrue : ASIOFalse;
        infos[i].channelNum = i % kChannels;
        infos[i].buffers[0] = infos[i].buffers[1] = nullptr;
    }
}

} // namespace headset::driverlink_test
