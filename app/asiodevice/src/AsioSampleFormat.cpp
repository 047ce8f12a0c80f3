/*
 * Maps an ASIO sample type to a bit depth and byte width, then moves samples between packed
 * little-endian bytes and floats one at a time. The scaling, rounding and clamping are left to the
 * pcm helpers. Unknown types get a width of zero, which makes toFloat produce silence and makes
 * fromFloat and clear write nothing.
 */
#include "asiodevice/AsioSampleFormat.h"

#include "dsp/PcmSample.h"

#include <cstring>

namespace headset::asiodevice {

using namespace driverlink;

namespace pcm = headset::dsp::pcm;

AsioSampleFormat::AsioSampleFormat(ASIOSampleType type) {
    switch (type) {
        case ASIOSTInt16LSB:
            bitDepth_ = 16;
            bytesPerSample_ = 2;
            break;
        case ASIOSTInt24LSB:
            bitDepth_ = 24;
            bytesPerSample_ = 3;
            break;
        case ASIOSTInt32LSB:
            bitDepth_ = 32;
            bytesPerSample_ = 4;
            break;
        // Every other type, including big-endian and float formats, gets width 0, so known() is
        // false.
        default:
            bitDepth_ = 16;
            bytesPerSample_ = 0;
            break;
    }
}

float AsioSampleFormat::int16ToFloat(int16_t sample) noexcept {
    return pcm::int16ToFloat(sample);
}

int16_t AsioSampleFormat::floatToInt16(float sample) noexcept {
    return pcm::floatToInt16(sample);
}

void AsioSampleFormat::toFloat(const void* source, float* destination, int samples) const noexcept {
    const auto* s = static_cast<const uint8_t*>(source);
    // With an unknown format or no source buffer the destination is zero-filled, so the callback
    // sees silence.
    if (!known() || !s) {
        std::memset(destination, 0, sizeof(float) * static_cast<size_t>(samples));
        return;
    }
    for (int i = 0; i < samples; ++i, s += bytesPerSample_) {
        switch (bitDepth_) {
            case 16:
                destination[i] = int16ToFloat(static_cast<int16_t>(s[0] | (s[1] << 8)));
                break;
            case 24: {
                // Sign-extend the 24-bit value through the top of a 32-bit word.
                const auto word = static_cast<int32_t>((uint32_t(s[0]) << 8) | (uint32_t(s[1]) << 16) |
                                                       (uint32_t(s[2]) << 24));
                // Example: bytes 00 00 80 build the word 0x80000000. The arithmetic shift right by
                // 8 gives 0xFF800000, which is -8388608, the 24-bit minimum.
                destination[i] = pcm::toFloat(word >> 8, 24);
                break;
            }
            default: {
                // Reached only for 32-bit, since the constructor produces only the depths 16, 24
                // and 32.
                const auto word = static_cast<int32_t>(uint32_t(s[0]) | (uint32_t(s[1]) << 8) |
                                                       (uint32_t(s[2]) << 16) | (uint32_t(s[3]) << 24));
                destination[i] = pcm::toFloat(word, 32);
                break;
            }
        }
    }
}

void AsioSampleFormat::fromFloat(const float* source, void* destination, int samples) const noexcept {
    auto* d = static_cast<uint8_t*>(destination);
    // Unlike toFloat, a null buffer or an unknown format writes nothing, and the destination keeps
    // what it held.
    if (!d) return;
    if (!known()) return;
    for (int i = 0; i < samples; ++i, d += bytesPerSample_) {
        // The result passes through uint32_t so that shifting out bytes is well defined for
        // negative values. Only bytesPerSample_ low bytes are stored: at 24 bits, -1 becomes FF FF
        // FF.
        const auto value = static_cast<uint32_t>(pcm::fromFloat(source[i], bitDepth_));
        for (int b = 0; b < bytesPerSample_; ++b)
            d[b] = static_cast<uint8_t>(value >> (8 * b));
    }
}

void AsioSampleFormat::clear(void* destination, int samples) const noexcept {
    // All known formats are signed integers, so zero bytes are silence.
    if (destination && known())
        std::memset(destination, 0, static_cast<size_t>(samples) * static_cast<size_t>(bytesPerSample_));
}

} // namespace headset::asiodevice
