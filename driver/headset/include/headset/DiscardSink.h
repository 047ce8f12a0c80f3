#pragma once
#include <atomic>

#include "headset/HeadphoneSink.h"

namespace headset::softheadset {

// Headphones nobody listens to: the audio is dropped, only counted.
class DiscardSink : public HeadphoneSink {
public:
    void write(const int16_t*, uint32_t frames, uint32_t) override {
        frames_.fetch_add(frames, std::memory_order_relaxed);
    }
    uint64_t framesDiscarded() const { return frames_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> frames_{0};
};

} // namespace headset::softheadset
