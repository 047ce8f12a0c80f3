/*
 * Builds the whole impulse train in memory as interleaved 16-bit stereo and writes it in one call.
 * It returns false on a non-positive length or a failed open, write or close.
 */
#include "ImpulseTrain.h"

#include <cstdint>
#include <vector>

#include "audiofile/WavWriter.h"

namespace headset::realhost {

bool writeImpulseTrain(const std::string& path, double seconds) {
    constexpr uint32_t kRate = 48000;
    audiofile::WavWriter wav;
    if (seconds <= 0 || !wav.open(path, kRate, 2)) return false;
    const auto frames = static_cast<uint32_t>(seconds * kRate);
    std::vector<int16_t> audio(2 * size_t(frames), 0);
    // Impulses fall at frames 4800, 14400, 24000 and so on; 2i is the left sample, 2i+1 the right.
    for (uint32_t i = kRate / 10; i < frames; i += kRate / 5) audio[2 * i] = audio[2 * i + 1] = 16384;
    return wav.write(audio.data(), frames) && wav.close();
}

} // namespace headset::realhost
