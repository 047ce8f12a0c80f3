#pragma once
// A microphone fed by a test: samples pushed here come out of the IN packets
// in order. When the pushed samples run out, the microphone hears silence and
// the missing frames are counted.
#include <cstdint>
#include <mutex>
#include <vector>

#include "headset/MicrophoneSource.h"

namespace headset::softheadset {

class TestBufferSource : public MicrophoneSource {
public:
    // Interleaved samples in the microphone's channel count.
    void push(const int16_t* interleaved, size_t samples);
    void push(const std::vector<int16_t>& interleaved) { push(interleaved.data(), interleaved.size()); }

    void render(int16_t* interleaved, uint32_t frames, uint32_t channels, uint32_t sampleRate) override;

    size_t pendingSamples() const;
    uint64_t silentFrames() const;

private:
    mutable std::mutex mutex_; // the test thread pushes while the clock renders
    std::vector<int16_t> samples_;
    size_t readIndex_ = 0;
    uint64_t silentFrames_ = 0;
};

} // namespace headset::softheadset
