#pragma once
// A loopback latency probe for the whole audio road of the headset.
//
// As the microphone it sends a single-sample impulse (-6 dBFS, every
// channel) once per period and silence in between; as the headphones it
// finds each impulse again and records how many sample frames it travelled.
// Both ends run on the same 1 ms frame clock, so a sample's time is its
// frame number and its place in that frame: the delay is exact to a sample
// at rates with whole frames per millisecond (±1 at 44.1 kHz).
//
// The period must exceed the longest delay measured; an impulse not heard
// before the next one goes out counts as lost. Both callbacks run on the
// frame clock and neither allocates; summaries are read by other threads.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "headset/FrameClock.h"
#include "headset/HeadphoneSink.h"
#include "headset/MicrophoneSource.h"

namespace headset {

class LatencyProbe : public MicrophoneSource, public HeadphoneSink {
public:
    static constexpr int16_t kImpulse = 16384;
    static constexpr int kDetectionLevel = kImpulse / 8;   // after gains and a negating echo
    static constexpr size_t kMaxDelays = 8192;

    struct Summary {
        uint64_t sent = 0;
        uint64_t heard = 0;
        uint32_t minimum = 0, median = 0, maximum = 0;   // sample frames
        uint32_t sampleRate = 0;
    };

    LatencyProbe(const FrameClock& clock, uint32_t periodMs);

    void render(int16_t* interleaved, uint32_t frames, uint32_t channels, uint32_t sampleRate) override;
    void write(const int16_t* stereo, uint32_t frames, uint32_t sampleRate) override;

    Summary summary() const;
    // "latency probe: sent S, heard H, delay min A median B max C frames at R Hz"
    std::string report() const;

private:
    static uint64_t sampleTime(uint32_t frameNumber, uint32_t offset, uint32_t sampleRate);

    const FrameClock& clock_;
    const uint32_t periodMs_;
    // Frame clock thread only.
    uint64_t untilNextImpulse_ = 0;   // microphone frames
    bool awaiting_ = false;           // an impulse is on its way
    uint64_t sentAt_ = 0;             // its sample time
    uint32_t sentRate_ = 0;
    // Written by the clock thread, read by anyone.
    std::atomic<uint64_t> sent_{0};
    std::atomic<size_t> heard_{0};
    std::atomic<uint32_t> rate_{0};
    std::array<uint32_t, kMaxDelays> delays_{};
};

} // namespace headset
