#pragma once
// What a test needs to know of a recorded tone: where it is, how loud and
// at what frequency.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace headset::alsatest {

struct Tone {
    size_t firstFrame = 0, frames = 0; // the stretch above the noise floor
    double rmsDbfs = -200;             // channel 0, over the middle of that stretch
    double frequencyHz = 0;            // from the zero crossings there
};

// Interleaved 16-bit audio; a sample counts as signal above `floor`.
Tone analyseTone(const std::vector<int16_t>& interleaved, uint32_t channels, uint32_t rate, int floor = 64);

// A sine of `frequency` Hz at `dbfs` in every channel.
std::vector<int16_t> sineWave(uint32_t rate, uint32_t channels, double seconds, double frequency, double dbfs);

} // namespace headset::alsatest
