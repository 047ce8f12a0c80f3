/*
 * analyseTone finds the stretch of channel 0 above a noise floor. It then measures RMS level and
 * zero-crossing frequency over that stretch's middle half. sineWave builds a sine with the same
 * samples in every channel, peaking at a given dBFS.
 */
#include "ToneAnalysis.h"

#include <cmath>
#include <cstdlib>

namespace headset::alsatest {

Tone analyseTone(const std::vector<int16_t>& interleaved, uint32_t channels, uint32_t rate, int floor) {
    Tone t;
    const size_t frames = channels ? interleaved.size() / channels : 0;
    size_t first = frames, last = 0;
    for (size_t i = 0; i < frames; ++i)
        if (std::abs(static_cast<int>(interleaved[i * channels])) > floor) {
            if (first == frames) first = i;
            last = i;
        }
    // Nothing above the floor, or zero channels, returns the defaults: −200 dB and 0 Hz.
    if (first == frames) return t;
    t.firstFrame = first;
    t.frames = last - first + 1;
    // The middle half: away from fades and converter start-up.
    const size_t from = first + t.frames / 4, to = first + 3 * t.frames / 4;
    // A middle under two frames keeps the stretch but leaves the level and frequency at their
    // defaults.
    if (to <= from + 1) return t;
    double energy = 0;
    size_t crossings = 0;
    for (size_t i = from; i < to; ++i) {
        const double s = interleaved[i * channels] / 32768.0;
        energy += s * s;
        if (i > from && (interleaved[(i - 1) * channels] < 0) != (interleaved[i * channels] < 0)) ++crossings;
    }
    // 10·log10 of the mean square gives the RMS in dB. A 0.5 peak sine has a mean square of 0.125,
    // which gives ≈ −9.03 dB. The 1e-20 keeps the log finite when every sample is silent.
    t.rmsDbfs = 10 * std::log10(energy / static_cast<double>(to - from) + 1e-20);
    // Two crossings make one period. For example, 1000 crossings over 24000 frames at 48 kHz gives
    // 500·48000/24000 = 1000 Hz.
    t.frequencyHz = crossings / 2.0 * rate / static_cast<double>(to - from);
    return t;
}

std::vector<int16_t> sineWave(uint32_t rate, uint32_t channels, double seconds, double frequency, double dbfs) {
    const size_t frames = static_cast<size_t>(rate * seconds);
    // −6 dBFS gives 32767·10^(−0.3) ≈ 16422.
    const double amplitude = 32767.0 * std::pow(10.0, dbfs / 20);
    std::vector<int16_t> out(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            out[i * channels + c] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / rate)));
    return out;
}

} // namespace headset::alsatest
