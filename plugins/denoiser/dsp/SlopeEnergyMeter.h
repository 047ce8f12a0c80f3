#pragma once

namespace headset::denoiser {

// Energy of the input's first difference (its slope) over each hop: the
// envelope of the high frequencies, where fricatives and clicks are
// strongest, at the time resolution of one hop rather than of the long
// analysis window.
class SlopeEnergyMeter {
public:
    void reset() { previousSample_ = 0.0f; }

    // newest: the hop of samples that has just arrived.
    float update(const float* newest, int count) {
        float energy = 0.0f;
        for (int i = 0; i < count; ++i) {
            const float slope = newest[i] - previousSample_;
            previousSample_ = newest[i];
            energy += slope * slope;
        }
        return energy;
    }

private:
    float previousSample_ = 0.0f;
};

} // namespace headset::denoiser
