#pragma once
// A WAV file of impulses for the latency measurements through the render
// endpoint: 48 kHz stereo, one -6 dBFS sample in both channels every 200 ms
// from 100 ms on, silence between.
#include <string>

namespace headset::realhost {

bool writeImpulseTrain(const std::string& path, double seconds);

} // namespace headset::realhost
