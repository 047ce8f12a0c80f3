/*
 * Feeds test audio queued with push to render, one frame at a time under a shared mutex. When less
 * than a whole frame is queued, render outputs zeros for that frame and counts it as silent.
 */
#include "headset/TestBufferSource.h"

namespace headset::softheadset {

void TestBufferSource::push(const int16_t* interleaved, size_t samples) {
    std::lock_guard lock(mutex_);
    // Drop what was consumed before growing, so a long test does not keep it all.
    if (readIndex_ > 0 && readIndex_ == samples_.size()) {
        samples_.clear();
        readIndex_ = 0;
    }
    samples_.insert(samples_.end(), interleaved, interleaved + samples);
}

void TestBufferSource::render(int16_t* interleaved, uint32_t frames, uint32_t channels, uint32_t) {
    std::lock_guard lock(mutex_);
    for (uint32_t f = 0; f < frames; ++f) {
        // A frame is copied only when a full frame of samples remains. A partial leftover stays
        // queued and is never output, and its samples block the compaction in push.
        if (samples_.size() - readIndex_ >= channels) {
            for (uint32_t c = 0; c < channels; ++c) interleaved[f * channels + c] = samples_[readIndex_++];
        } else {
            for (uint32_t c = 0; c < channels; ++c) interleaved[f * channels + c] = 0;
            ++silentFrames_;
        }
    }
}

size_t TestBufferSource::pendingSamples() const {
    std::lock_guard lock(mutex_);
    // Counted in samples, not frames.
    return samples_.size() - readIndex_;
}

uint64_t TestBufferSource::silentFrames() const {
    std::lock_guard lock(mutex_);
    return silentFrames_;
}

} // namespace headset::softheadset
