#pragma once
// Connects the latency probe to a pin stream at the mixer: either the
// Windows playback the mixer took in (impulses there count as sent) or the
// recording it handed on (impulses there count as heard). The mixer runs
// when a capture request completes at the end of frame f; the block's
// frames count from the start of frame f + 1, as if handed on at the pace
// they were captured.
#include "core/MixerTap.h"
#include "headset/LatencyProbe.h"

namespace headset::host {

class ProbeTap : public driver::MixerTap {
public:
    enum class Watch { RenderSends,
                       CaptureHears };

    ProbeTap(softheadset::LatencyProbe& probe, Watch watch) : probe_(probe), watch_(watch) {}

    void renderTaken(const int16_t* stereo, uint32_t frames, uint32_t sampleRate) override {
        if (watch_ == Watch::RenderSends) probe_.watchSent(stereo, frames, sampleRate, blockStart(sampleRate));
    }
    void captureDelivered(const int16_t* stereo, uint32_t frames, uint32_t sampleRate) override {
        if (watch_ == Watch::CaptureHears) probe_.watchHeard(stereo, frames, sampleRate, blockStart(sampleRate));
    }

private:
    uint64_t blockStart(uint32_t sampleRate) const {
        return softheadset::LatencyProbe::sampleTime(probe_.clock().currentFrameNumber() + 1, 0, sampleRate);
    }

    softheadset::LatencyProbe& probe_;
    const Watch watch_;
};

} // namespace headset::host
