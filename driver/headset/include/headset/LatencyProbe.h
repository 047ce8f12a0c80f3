#pragma once
// A loopback latency probe for the audio roads of the headset.
//
// Sending: as the microphone it sends a single-sample impulse (-6 dBFS, every
// channel) once per period and silence in between; or it watches another
// stream (the Windows playback the driver takes in) for impulses someone
// else sends. Hearing: as the headphones, or watching another stream (the
// recording the driver hands on), it finds each impulse again and records
// how many sample frames it travelled.
//
// Times are sample frames on the headset's 1 ms frame clock: frame number ×
// frames per millisecond + the place in the frame. Both ends run on that one
// clock, so a delay is exact to the sample at rates with whole frames per
// millisecond (±1 at 44.1 kHz).
//
// The period must exceed the longest delay measured; an impulse not heard
// before the next one goes out counts as lost. Every callback runs on the
// frame clock and none allocates; summaries are read by other threads.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "headset/FrameClock.h"
#include "headset/HeadphoneSink.h"
#include "headset/MicrophoneSource.h"

namespace headset::softheadset {

class LatencyProbe : public MicrophoneSource, public HeadphoneSink {
public:
    static constexpr int16_t kImpulse = 16384;
    static constexpr int kDefaultDetectionLevel = kImpulse / 8; // after gains and a negating echo
    static constexpr size_t kMaxDelays = 8192;

    struct Summary {
        uint64_t sent = 0;
        uint64_t heard = 0;
        uint32_t minimum = 0, median = 0, maximum = 0; // sample frames
        uint32_t sampleRate = 0;
    };

    LatencyProbe(const FrameClock& clock, uint32_t periodMs, int detectionLevel = kDefaultDetectionLevel);

    // The sample time of the first sample of a frame.
    static uint64_t sampleTime(uint32_t frameNumber, uint32_t offset, uint32_t sampleRate);

    // Microphone: sends.
    void render(int16_t* interleaved, uint32_t frames, uint32_t channels, uint32_t sampleRate) override;
    // Headphones: hears, at the current frame.
    void write(const int16_t* stereo, uint32_t frames, uint32_t sampleRate) override;
    // Other streams, stereo, whose first sample is at `firstSampleTime`.
    void watchSent(const int16_t* stereo, uint32_t frames, uint32_t sampleRate, uint64_t firstSampleTime);
    void watchHeard(const int16_t* stereo, uint32_t frames, uint32_t sampleRate, uint64_t firstSampleTime);

    // Impulses sent before this frame are not awaited (the road may not be
    // set up yet); the microphone still sends them.
    void countFromFrame(uint32_t frameNumber) { countFrom_ = frameNumber; }

    const FrameClock& clock() const { return clock_; }
    Summary summary() const;
    // "latency probe: sent S, heard H, delay min A median B max C frames at R Hz"
    std::string report() const;

private:
    void noteSent(uint64_t time, uint32_t sampleRate);
    void hear(const int16_t* stereo, uint32_t frames, uint32_t sampleRate, uint64_t firstSampleTime);

    const FrameClock& clock_;
    const uint32_t periodMs_;
    const int detectionLevel_;
    // Frame clock thread only.
    uint64_t untilNextImpulse_ = 0;  // microphone frames
    uint64_t watchedQuietUntil_ = 0; // a watched impulse's own tail is not a new one
    bool awaiting_ = false;          // an impulse is on its way
    uint64_t sentAt_ = 0;            // its sample time
    uint32_t sentRate_ = 0;
    uint32_t countFrom_ = 0;
    // Written by the clock thread, read by anyone.
    std::atomic<uint64_t> sent_{0};
    std::atomic<size_t> heard_{0};
    std::atomic<uint32_t> rate_{0};
    std::array<uint32_t, kMaxDelays> delays_{};
};

} // namespace headset::softheadset
