#pragma once
// A minimal ASIO host for the engine's tests: callbacks that record what the
// engine did and answer each buffer switch with output = -input on every
// channel, so the frames written back to the driver show which input they
// came from.
#include <atomic>
#include <mutex>
#include <vector>

#include "driverlink/IAsio.h"

namespace headset::driverlink_test {

struct AsioHostRecorder {
    static constexpr int kChannels = 6;
    static constexpr int kFrames = 240;

    // Buffers from createBuffers: entries 0-5 inputs 0-5, 6-11 outputs 0-5.
    driverlink::ASIOBufferInfo infos[2 * kChannels] = {};
    driverlink::ASIOCallbacks callbacks{};
    std::atomic<int> switches{0};
    std::atomic<int> resetRequests{0};
    std::atomic<int> otherMessages{0};
    std::mutex lock;
    std::vector<int> halves;
    std::vector<int16_t> firstInputs; // input channel 0..5, frame 0, of every switch
    // Counts allocations of the thread that calls bufferSwitch, from its first switch on.
    std::atomic<bool> countStreamAllocations{false};
    // The buffer switch with this number (counted from 0) sleeps stallMs
    // before answering: a late answer, as a busy host gives one.
    std::atomic<int> stallAtSwitch{-1};
    std::atomic<int> stallMs{0};
    // When set, a reset request stops this engine from inside the callback.
    std::atomic<driverlink::IASIO*> stopOnReset{nullptr};

    AsioHostRecorder();
    ~AsioHostRecorder();
    void fillInfos();
    int16_t* input(int channel, int half) const { return static_cast<int16_t*>(infos[channel].buffers[half]); }
    int16_t* output(int channel, int half) const {
        return static_cast<int16_t*>(infos[kChannels + channel].buffers[half]);
    }
};

} // namespace headset::driverlink_test
