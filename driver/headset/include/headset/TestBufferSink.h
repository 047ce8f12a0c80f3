#pragma once
// Headphones a test can inspect: every sample received, in order, and the
// frame count and rate of every packet.
#include <cstdint>
#include <mutex>
#include <vector>

#include "headset/HeadphoneSink.h"

namespace headset::softheadset {

class TestBufferSink : public HeadphoneSink {
public:
    // Room reserved up front, so a test of moderate length does not allocate
    // on the frame clock.
    explicit TestBufferSink(size_t reserveFrames = 48000 * 4);

    void write(const int16_t* stereo, uint32_t frames, uint32_t sampleRate) override;
    void missing(uint32_t frames, uint32_t sampleRate) override;

    std::vector<int16_t> samples() const; // interleaved L/R
    std::vector<uint32_t> packetFrameCounts() const;
    std::vector<uint32_t> packetRates() const;
    uint64_t missingFrames() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<int16_t> samples_;
    std::vector<uint32_t> packetFrames_;
    std::vector<uint32_t> packetRates_;
    uint64_t missingFrames_ = 0;
};

} // namespace headset::softheadset
