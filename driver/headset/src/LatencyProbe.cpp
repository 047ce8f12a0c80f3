/*
 * Measures round-trip delay in samples. An impulse is sent either by render, acting as a
 * microphone source, or by watchSent spotting a loud outgoing sample. Both paths record the send
 * time through noteSent. write and watchHeard then scan the returned stereo audio for the first
 * sample at or above detectionLevel and store its distance from the send. Sample times come from
 * the clock's frame number at one frame per millisecond. Only one impulse is awaited at a time.
 * summary sorts the stored delays to give their minimum, median and maximum.
 */
#include "headset/LatencyProbe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace headset::softheadset {

// A period and a level of at least 1 keep the impulse spacing nonzero and keep silent samples from
// ever counting as heard.
LatencyProbe::LatencyProbe(const FrameClock& clock, uint32_t periodMs, int detectionLevel)
    : clock_(clock), periodMs_(std::max<uint32_t>(periodMs, 1)), detectionLevel_(std::max(detectionLevel, 1)) {}

// Computed in 64 bits. For example, frame 2000 at 48000 Hz with offset 10 gives 2000 * 48 + 10 =
// 96010.
uint64_t LatencyProbe::sampleTime(uint32_t frameNumber, uint32_t offset, uint32_t sampleRate) {
    return static_cast<uint64_t>(frameNumber) * sampleRate / 1000 + offset;
}

void LatencyProbe::noteSent(uint64_t time, uint32_t sampleRate) {
    // Sends before countFrom_ are ignored, comparing by wrapped distance.
    if (static_cast<int32_t>(clock_.currentFrameNumber() - countFrom_) < 0) return;
    awaiting_ = true;
    sentAt_ = time;
    sentRate_ = sampleRate;
    sent_.fetch_add(1, std::memory_order_relaxed);
}

void LatencyProbe::render(int16_t* interleaved, uint32_t frames, uint32_t channels, uint32_t sampleRate) {
    const uint32_t frame = clock_.currentFrameNumber();
    for (uint32_t i = 0; i < frames; ++i) {
        int16_t value = 0;
        if (untilNextImpulse_ == 0) {
            value = kImpulse;
            // At 48000 Hz with a 100 ms period the counter reloads to 4800. The decrement below
            // counts the impulse sample itself, so the next impulse comes exactly 4800 samples
            // later.
            untilNextImpulse_ = static_cast<uint64_t>(periodMs_) * sampleRate / 1000;
            noteSent(sampleTime(frame, i, sampleRate), sampleRate);
        }
        --untilNextImpulse_;
        for (uint32_t c = 0; c < channels; ++c) interleaved[i * channels + c] = value;
    }
}

void LatencyProbe::watchSent(const int16_t* stereo, uint32_t frames, uint32_t sampleRate, uint64_t firstSampleTime) {
    for (uint32_t i = 0; i < frames; ++i) {
        const uint64_t now = firstSampleTime + i;
        if (now < watchedQuietUntil_) continue;
        if (std::abs(stereo[2 * i]) < detectionLevel_ && std::abs(stereo[2 * i + 1]) < detectionLevel_) continue;
        noteSent(now, sampleRate);
        // At 48000 Hz this is 480 samples, so the ringing of one loud passage counts as a single
        // send.
        watchedQuietUntil_ = now + sampleRate / 100; // 10 ms
    }
}

void LatencyProbe::write(const int16_t* stereo, uint32_t frames, uint32_t sampleRate) {
    // Assumes the block begins at the first sample of the frame now being ticked.
    hear(stereo, frames, sampleRate, sampleTime(clock_.currentFrameNumber(), 0, sampleRate));
}

void LatencyProbe::watchHeard(const int16_t* stereo, uint32_t frames, uint32_t sampleRate, uint64_t firstSampleTime) {
    hear(stereo, frames, sampleRate, firstSampleTime);
}

void LatencyProbe::hear(const int16_t* stereo, uint32_t frames, uint32_t sampleRate, uint64_t firstSampleTime) {
    // Ignores audio when nothing is awaited, or when the rate changed after the send, because the
    // sample times would not line up.
    if (!awaiting_ || sampleRate != sentRate_) return;
    for (uint32_t i = 0; i < frames; ++i) {
        if (std::abs(stereo[2 * i]) < detectionLevel_ && std::abs(stereo[2 * i + 1]) < detectionLevel_) continue;
        const uint64_t now = firstSampleTime + i;
        if (now < sentAt_) return; // not ours: something older still ringing
        const size_t n = heard_.load(std::memory_order_relaxed);
        // Once kMaxDelays delays are stored, later ones are dropped, but the impulse still ends
        // the wait. The release store publishes delays_[n] to summary's acquire load.
        if (n < kMaxDelays) {
            delays_[n] = static_cast<uint32_t>(now - sentAt_);
            rate_.store(sampleRate, std::memory_order_relaxed);
            heard_.store(n + 1, std::memory_order_release);
        }
        awaiting_ = false;
        return;
    }
}

LatencyProbe::Summary LatencyProbe::summary() const {
    Summary s;
    s.sent = sent_.load(std::memory_order_relaxed);
    const size_t n = heard_.load(std::memory_order_acquire);
    s.heard = n;
    s.sampleRate = rate_.load(std::memory_order_relaxed);
    if (n == 0) return s;
    std::vector<uint32_t> sorted(delays_.begin(), delays_.begin() + static_cast<std::ptrdiff_t>(n));
    std::sort(sorted.begin(), sorted.end());
    s.minimum = sorted.front();
    // For an even count this takes the upper middle. With 4 delays it is index 2.
    s.median = sorted[n / 2];
    s.maximum = sorted.back();
    return s;
}

std::string LatencyProbe::report() const {
    const Summary s = summary();
    char line[160];
    std::snprintf(line, sizeof line, "latency probe: sent %llu, heard %llu, delay min %u median %u max %u frames at %u Hz",
                  static_cast<unsigned long long>(s.sent), static_cast<unsigned long long>(s.heard), s.minimum,
                  s.median, s.maximum, s.sampleRate);
    return line;
}

} // namespace headset::softheadset
