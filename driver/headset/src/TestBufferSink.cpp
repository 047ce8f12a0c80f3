/*
 * Records everything handed to it as a sink for tests to inspect: write appends the interleaved
 * stereo samples and logs each packet's frame count and rate, and missing sums the frames reported
 * absent. All state sits behind one mutex, and the getters return copies, so a test may read while
 * audio still arrives.
 */
#include "headset/TestBufferSink.h"

namespace headset::softheadset {

TestBufferSink::TestBufferSink(size_t reserveFrames) {
    // Two int16 values per stereo frame.
    samples_.reserve(2 * reserveFrames);
    packetFrames_.reserve(reserveFrames / 44 + 16);
    packetRates_.reserve(reserveFrames / 44 + 16);
}

void TestBufferSink::write(const int16_t* stereo, uint32_t frames, uint32_t sampleRate) {
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), stereo, stereo + 2 * frames);
    packetFrames_.push_back(frames);
    packetRates_.push_back(sampleRate);
}

// The sample rate is ignored; only the count of missing frames is kept, as a running total.
void TestBufferSink::missing(uint32_t frames, uint32_t) {
    std::lock_guard lock(mutex_);
    missingFrames_ += frames;
}

std::vector<int16_t> TestBufferSink::samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
}

std::vector<uint32_t> TestBufferSink::packetFrameCounts() const {
    std::lock_guard lock(mutex_);
    return packetFrames_;
}

std::vector<uint32_t> TestBufferSink::packetRates() const {
    std::lock_guard lock(mutex_);
    return packetRates_;
}

uint64_t TestBufferSink::missingFrames() const {
    std::lock_guard lock(mutex_);
    return missingFrames_;
}

void TestBufferSink::clear() {
    std::lock_guard lock(mutex_);
    samples_.clear();
    packetFrames_.clear();
    packetRates_.clear();
    missingFrames_ = 0;
}

} // namespace headset::softheadset
