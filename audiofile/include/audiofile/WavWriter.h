#pragma once
// Writes a 16-bit PCM WAV file: a canonical 44-byte header followed by
// interleaved little-endian samples. The length fields are rewritten by
// finalizeHeader(), which the owner calls now and then while recording, so a
// process that is killed mid-recording still leaves a readable file that
// covers everything up to the last header update. close() (and destruction)
// writes the final lengths.
#include <cstdint>
#include <cstdio>
#include <string>

namespace headset::audiofile {

class WavWriter {
public:
    static constexpr uint32_t kHeaderBytes = 44;
    // RIFF lengths are 32-bit: the data may not exceed 4 GiB minus the header.
    static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);

    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (or truncates) `path`. False with a reason in error().
    bool open(const std::string& path, uint32_t sampleRate, uint16_t channels);
    // Appends whole frames. False (and nothing written) when the file is not
    // open, a write fails, or the 4 GiB limit would be passed.
    bool write(const int16_t* interleaved, uint32_t frames);
    // Writes the current lengths into the header and flushes to the system.
    bool finalizeHeader();
    bool close();

    bool isOpen() const { return file_ != nullptr; }
    uint32_t sampleRate() const { return sampleRate_; }
    uint16_t channels() const { return channels_; }
    uint64_t framesWritten() const { return channels_ == 0 ? 0 : dataBytes_ / (2u * channels_); }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    bool writeHeader();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string error_;
    uint32_t sampleRate_ = 0;
    uint16_t channels_ = 0;
    uint64_t dataBytes_ = 0;
};

} // namespace headset::audiofile
