/*
 * Streams 16-bit PCM to a file behind a 44-byte header that is rewritten with the current lengths
 * whenever finalizeHeader runs. open writes a header with zero lengths, and write appends
 * little-endian samples and adds their bytes to dataBytes_. finalizeHeader rewrites the header and
 * flushes. close finalises and closes the file, and both open and the destructor call it.
 */
#include "audiofile/WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace headset::audiofile {

namespace {
// Stores the low 16 bits least-significant byte first; put32 writes two such halves, low half
// first.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}
} // namespace

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path, uint32_t sampleRate, uint16_t channels) {
    // Any file already open is finalised and closed first, and its close error is then cleared.
    close();
    error_.clear();
    if (channels == 0 || sampleRate == 0) {
        error_ = "WAV writer needs at least one channel and a nonzero rate";
        return false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error_ = path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    sampleRate_ = sampleRate;
    channels_ = channels;
    dataBytes_ = 0;
    if (!writeHeader()) {
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

bool WavWriter::writeHeader() {
    uint8_t h[kHeaderBytes];
    const uint32_t blockAlign = 2u * channels_;
    std::memcpy(h, "RIFF", 4);
    // The RIFF length is 36 plus the data bytes: one second of 48 kHz stereo is 192000 data bytes
    // and a RIFF field of 192036. write keeps dataBytes_ within the 32-bit limit, so these casts
    // do not truncate.
    put32(h + 4, static_cast<uint32_t>(kHeaderBytes - 8 + dataBytes_));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, channels_);
    put32(h + 24, sampleRate_);
    put32(h + 28, sampleRate_ * blockAlign);
    put16(h + 32, blockAlign);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, static_cast<uint32_t>(dataBytes_));
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h ||
        std::fseek(file_, 0, SEEK_END) != 0) {
        error_ = path_ + ": cannot write the WAV header: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WavWriter::write(const int16_t* interleaved, uint32_t frames) {
    if (file_ == nullptr) {
        if (error_.empty()) error_ = "WAV file is not open";
        return false;
    }
    const uint64_t bytes = uint64_t{frames} * 2u * channels_;
    // Checked before any byte goes out, so the header lengths stay representable.
    if (dataBytes_ + bytes > kMaxDataBytes) {
        error_ = path_ + ": the WAV format cannot hold more than 4 GiB; recording stopped";
        return false;
    }
    // Samples go out little-endian whatever the host order.
    uint8_t block[1024];
    const uint32_t total = frames * channels_;
    for (uint32_t done = 0; done < total;) {
        const uint32_t n = std::min<uint32_t>(total - done, sizeof block / 2);
        for (uint32_t i = 0; i < n; ++i) put16(block + 2 * i, static_cast<uint16_t>(interleaved[done + i]));
        if (std::fwrite(block, 2, n, file_) != n) {
            error_ = path_ + ": write failed: " + std::strerror(errno);
            return false;
        }
        done += n;
        dataBytes_ += 2u * n;
    }
    return true;
}

bool WavWriter::finalizeHeader() {
    if (file_ == nullptr) return false;
    if (!writeHeader()) return false;
    if (std::fflush(file_) != 0) {
        error_ = path_ + ": flush failed: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WavWriter::close() {
    if (file_ == nullptr) return true;
    const bool ok = finalizeHeader();
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    // A header failure keeps its own message; a close failure is reported only when the header
    // write succeeded.
    if (!closed && ok) error_ = path_ + ": close failed";
    return ok && closed;
}

} // namespace headset::audiofile
