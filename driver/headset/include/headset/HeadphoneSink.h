#pragma once
// Where the headset's headphone audio goes. Each OUT packet is handed over as
// it is played: stereo 16-bit frames exactly as they arrived on the bus
// (before the headset's own volume unit), with the endpoint's current rate.
// Called on the frame clock; implementations must not allocate per packet.
#include <cstdint>

namespace headset::softheadset {

class HeadphoneSink {
public:
    virtual ~HeadphoneSink() = default;
    virtual void write(const int16_t* stereo, uint32_t frames, uint32_t sampleRate) = 0;
    // A frame in which the headphone stream was on but no packet had been
    // queued: the earpieces played `frames` frames of silence.
    virtual void missing(uint32_t frames, uint32_t sampleRate) {
        (void)frames;
        (void)sampleRate;
    }
};

} // namespace headset::softheadset
