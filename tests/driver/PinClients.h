#pragma once
// Stand-ins for the clients of the driver's streaming pins: the system's
// playback and recording streams, each keeping a few frames in flight.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/StreamPin.h"

namespace headset::drivertest {

// Plays interleaved stereo samples into a render pin, frameBytes at a time.
class RenderClient {
public:
    RenderClient(driver::StreamPin& pin, std::vector<int16_t> samples, uint32_t frameBytes = 960, int inFlight = 4)
        : pin_(pin), samples_(std::move(samples)), frameBytes_(frameBytes) {
        buffers_.resize(inFlight);
        frames_.resize(inFlight);
        for (int i = 0; i < inFlight; ++i) {
            buffers_[i].resize(frameBytes);
            frames_[i].data = buffers_[i].data();
            frames_[i].cookie = static_cast<uint64_t>(i);
            refill(frames_[i]);
        }
    }
    // Takes back ejected frames and refills them while samples remain.
    void pump() {
        while (driver::StreamFrame* f = pin_.takeEjected()) {
            consumed_ += f->done;
            refill(*f);
        }
    }
    uint64_t bytesConsumed() const { return consumed_; }
    bool finished() const { return offset_ >= samples_.size() * 2 && pin_.framesQueued() == 0; }

private:
    void refill(driver::StreamFrame& f) {
        const size_t total = samples_.size() * 2;
        if (offset_ >= total) return;
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(frameBytes_, total - offset_));
        std::memcpy(f.data, reinterpret_cast<const uint8_t*>(samples_.data()) + offset_, n);
        f.size = n;
        offset_ += n;
        pin_.submit(&f);
    }
    driver::StreamPin& pin_;
    std::vector<int16_t> samples_;
    uint32_t frameBytes_;
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<driver::StreamFrame> frames_;
    size_t offset_ = 0;
    uint64_t consumed_ = 0;
};

// Records from a capture pin into a growing vector of stereo samples.
class CaptureClient {
public:
    CaptureClient(driver::StreamPin& pin, uint32_t frameBytes = 960, int inFlight = 4) : pin_(pin) {
        buffers_.resize(inFlight);
        frames_.resize(inFlight);
        for (int i = 0; i < inFlight; ++i) {
            buffers_[i].resize(frameBytes);
            frames_[i].data = buffers_[i].data();
            frames_[i].size = frameBytes;
            pin_.submit(&frames_[i]);
        }
    }
    void pump() {
        while (driver::StreamFrame* f = pin_.takeEjected()) {
            const auto* s = reinterpret_cast<const int16_t*>(f->data);
            recorded_.insert(recorded_.end(), s, s + f->done / 2);
            pin_.submit(f);
        }
    }
    const std::vector<int16_t>& recorded() const { return recorded_; }

private:
    driver::StreamPin& pin_;
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<driver::StreamFrame> frames_;
    std::vector<int16_t> recorded_;
};

} // namespace headset::drivertest
