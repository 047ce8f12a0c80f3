#pragma once
// Reads 16-bit PCM WAV files (RIFF/WAVE with a "fmt " chunk of format 1, or
// WAVE_FORMAT_EXTENSIBLE with the PCM sub-format, and a "data" chunk). Every
// header field and every chunk length is checked against the bytes actually
// present; a damaged or unsupported file is refused with a reason that names
// the field, and nothing is returned.
//
// A file whose header was last finalised before its writer was killed (the
// RIFF and data lengths cover less than the file holds) is read up to the
// declared length: the audio the header vouches for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace headset::audiofile {

struct WavAudio {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    std::vector<int16_t> samples; // interleaved, channel 0 first
    size_t frameCount() const { return channels == 0 ? 0 : samples.size() / channels; }
};

class WavReader {
public:
    static constexpr uint16_t kMaxChannels = 8;
    static constexpr uint32_t kMinRate = 1000;
    static constexpr uint32_t kMaxRate = 384000;
    static constexpr size_t kMaxFileBytes = size_t{1} << 30;

    static bool readFile(const std::string& path, WavAudio& out, std::string& error);
    static bool parse(const uint8_t* bytes, size_t length, WavAudio& out, std::string& error);
};

} // namespace headset::audiofile
