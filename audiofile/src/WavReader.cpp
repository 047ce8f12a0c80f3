/*
 * Validates and decodes a 16-bit PCM WAV held in memory or read whole from a file. parse first
 * checks the RIFF/WAVE tags and takes the declared RIFF end. It then walks the chunks inside that
 * end, reads exactly one "fmt " chunk and stops at the first "data" chunk. It fills the output
 * only after every check passes, so a refused file leaves the output untouched. readFile loads up
 * to kMaxFileBytes in blocks, then parses, prefixing each error with the path.
 */
#include "audiofile/WavReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace headset::audiofile {

namespace {

// Decodes little-endian byte by byte, so the host's byte order does not matter.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint16_t kFormatPcm = 0x0001;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM after its first two bytes (which carry the format tag).
constexpr uint8_t kPcmSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::string chunkName(const uint8_t* p) {
    std::string s;
    // Non-printable bytes show as '?' so the error text stays readable.
    for (int i = 0; i < 4; ++i) s += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
    return "'" + s + "'";
}

// The RIFF/WAVE header: where the chunks the header vouches for end.
bool readRiffHeader(const uint8_t* bytes, size_t length, uint64_t& riffEnd, std::string& error) {
    if (bytes == nullptr || length < 12) {
        error = "file too short for a RIFF header (" + std::to_string(length) + " bytes)";
        return false;
    }
    if (std::memcmp(bytes, "RIFF", 4) != 0) {
        error = "not a RIFF file (missing 'RIFF' tag)";
        return false;
    }
    if (std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        error = "RIFF file is not of type 'WAVE'";
        return false;
    }
    // The RIFF size counts the bytes after its own 8-byte preamble, so a declared 36 gives riffEnd
    // 44; uint64 keeps the +8 from wrapping.
    riffEnd = uint64_t{le32(bytes + 4)} + 8;
    if (riffEnd > length) {
        error = "truncated: RIFF header declares " + std::to_string(riffEnd) + " bytes but the file has " +
                std::to_string(length);
        return false;
    }
    // A riffEnd below 12 means the declared size cannot even cover the 'WAVE' tag already read.
    if (riffEnd < 12) {
        error = "RIFF length " + std::to_string(riffEnd - 8) + " is smaller than the WAVE tag";
        return false;
    }
    return true;
}

// The sub-format fields of a WAVE_FORMAT_EXTENSIBLE "fmt " body.
bool checkExtensible(const uint8_t* body, uint64_t size, std::string& error) {
    // 40 is the 16 base bytes, plus 2 for the extension size, plus 22 extension bytes; the
    // extension size field itself must also claim at least 22.
    if (size < 40 || le16(body + 16) < 22) {
        error = "extensible 'fmt ' chunk too short";
        return false;
    }
    if (le16(body + 18) != 16) {
        error = "extensible format: valid bits per sample " + std::to_string(le16(body + 18)) +
                ", only 16 is supported";
        return false;
    }
    // The sub-format's first two bytes repeat the PCM tag, and the other 14 must match the table.
    if (le16(body + 24) != kFormatPcm || std::memcmp(body + 26, kPcmSubformatTail, 14) != 0) {
        error = "extensible format with a sub-format other than PCM";
        return false;
    }
    return true;
}

// A "fmt " body: 16-bit PCM with a channel count and rate we take, and
// block align and byte rate that agree with them.
bool readFormatChunk(const uint8_t* body, uint64_t size, uint16_t& channels, uint32_t& rate, std::string& error) {
    if (size < 16) {
        error = "'fmt ' chunk is " + std::to_string(size) + " bytes, needs at least 16";
        return false;
    }
    const uint16_t tag = le16(body);
    channels = le16(body + 2);
    rate = le32(body + 4);
    const uint32_t byteRate = le32(body + 8);
    const uint16_t blockAlign = le16(body + 12);
    const uint16_t bits = le16(body + 14);
    if (tag == kFormatExtensible) {
        if (!checkExtensible(body, size, error)) return false;
    } else if (tag != kFormatPcm) {
        error = "format tag " + std::to_string(tag) + " is not PCM (1)";
        return false;
    }
    // Bits are checked on the common field for both plain and extensible formats.
    if (bits != 16) {
        error = std::to_string(bits) + " bits per sample; only 16-bit PCM is supported";
        return false;
    }
    if (channels == 0 || channels > WavReader::kMaxChannels) {
        error = "channel count " + std::to_string(channels) + " outside 1.." + std::to_string(WavReader::kMaxChannels);
        return false;
    }
    if (rate < WavReader::kMinRate || rate > WavReader::kMaxRate) {
        error = "sample rate " + std::to_string(rate) + " Hz outside " + std::to_string(WavReader::kMinRate) + ".." +
                std::to_string(WavReader::kMaxRate);
        return false;
    }
    // Channels and rate are range-checked first, so these products stay far inside 32 bits: at
    // most 8*2 = 16 and 384000*16.
    if (blockAlign != channels * 2u) {
        error = "block align " + std::to_string(blockAlign) + " should be " + std::to_string(channels * 2u);
        return false;
    }
    // Example: stereo at 48000 Hz needs block align 4 and byte rate 192000.
    if (byteRate != rate * blockAlign) {
        error = "byte rate " + std::to_string(byteRate) + " should be " + std::to_string(rate * blockAlign);
        return false;
    }
    return true;
}

} // namespace

bool WavReader::parse(const uint8_t* bytes, size_t length, WavAudio& out, std::string& error) {
    uint64_t riffEnd = 0;
    if (!readRiffHeader(bytes, length, riffEnd, error)) return false;

    // The chunks in file order: "fmt " must come before "data"; others are
    // skipped; reading stops at "data".
    bool haveFormat = false;
    uint16_t channels = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    uint32_t dataBytes = 0;
    uint64_t pos = 12;
    // Fewer than 8 bytes left before riffEnd cannot hold a chunk header, so they are ignored.
    while (pos + 8 <= riffEnd) {
        const uint8_t* chunk = bytes + pos;
        const uint64_t size = le32(chunk + 4);
        // The sum is taken in uint64, so a size near 4 GiB cannot wrap past the check.
        if (pos + 8 + size > riffEnd) {
            error = "chunk " + chunkName(chunk) + " declares " + std::to_string(size) + " bytes, past the end of the file";
            return false;
        }
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (haveFormat) {
                error = "second 'fmt ' chunk";
                return false;
            }
            if (!readFormatChunk(body, size, channels, rate, error)) return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "'data' chunk before the 'fmt ' chunk";
                return false;
            }
            // With 2 channels a frame is 4 bytes, so a 10-byte data chunk is refused.
            if (size % (channels * 2u) != 0) {
                error = "'data' chunk of " + std::to_string(size) + " bytes is not a whole number of " +
                        std::to_string(channels) + "-channel frames";
                return false;
            }
            data = body;
            dataBytes = static_cast<uint32_t>(size);
            break;
        }
        // Example: a 3-byte chunk at pos 12 moves pos to 12+8+3+1 = 24.
        pos += 8 + size + (size & 1); // chunks are padded to even lengths
    }
    if (!haveFormat) {
        error = "no 'fmt ' chunk";
        return false;
    }
    if (data == nullptr) {
        error = "no 'data' chunk";
        return false;
    }
    out.sampleRate = rate;
    out.channels = channels;
    out.samples.resize(dataBytes / 2);
    // Each byte pair is read little-endian and reinterpreted as signed, so 0xFFFF becomes -1.
    for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = static_cast<int16_t>(le16(data + 2 * i));
    return true;
}

bool WavReader::readFile(const std::string& path, WavAudio& out, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t n = 0;
    bool tooBig = false;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
        // Stops before the buffer grows past kMaxFileBytes, the 1 GiB cap, rather than after.
        if (bytes.size() + n > kMaxFileBytes) {
            tooBig = true;
            break;
        }
        bytes.insert(bytes.end(), block, block + n);
    }
    // fread returns 0 both at end of file and on error, so the error flag is checked once the loop
    // ends.
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (tooBig) {
        error = path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        return false;
    }
    if (readError) {
        error = path + ": read error";
        return false;
    }
    if (!parse(bytes.data(), bytes.size(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace headset::audiofile
