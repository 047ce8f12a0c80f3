/*
 * Generates a sine tone at a fixed frequency and level, writing the same sample to every channel.
 * The phase carries over between calls, so consecutive blocks join without a jump.
 */
#include "headset/SineSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace headset::softheadset {

SineSource::SineSource(double frequencyHz, double levelDbfs)
    : frequency_(frequencyHz), amplitude_(std::min(32767.0, 32767.0 * std::pow(10.0, levelDbfs / 20.0))) {}

void SineSource::render(int16_t* interleaved, uint32_t frames, uint32_t channels, uint32_t sampleRate) {
    // A sample rate of 0 gives a step of 0, which holds a constant output instead of dividing by
    // zero.
    const double step = sampleRate == 0 ? 0.0 : frequency_ / sampleRate;
    for (uint32_t f = 0; f < frames; ++f) {
        const auto s = static_cast<int16_t>(std::lround(amplitude_ * std::sin(2.0 * std::numbers::pi * phase_)));
        for (uint32_t c = 0; c < channels; ++c) interleaved[f * channels + c] = s;
        phase_ += step;
        phase_ -= std::floor(phase_);
    }
}

} // namespace headset::softheadset
