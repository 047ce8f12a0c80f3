#include "asiodevice/AsioSampleFormat.h"

#include <cmath>
#include <cstring>

namespace asiodevice {

using namespace driverlink;

namespace {

// The scale in: 2^(bits-1); the scale out: 2^(bits-1) - 1.
constexpr double kIn16 = 1.0 / 32768.0;
constexpr double kIn24 = 1.0 / 8388608.0;
constexpr double kIn32 = 1.0 / 2147483648.0;
constexpr double kOut16 = 32767.0;
constexpr double kOut24 = 8388607.0;
constexpr double kOut32 = 2147483647.0;

// float -> integer of the given full scale, rounded and clamped.
int64_t quantise(float value, double fullScale) noexcept {
    if (std::isnan(value)) return 0;
    double scaled = fullScale * static_cast<double>(value);
    if (scaled > fullScale) scaled = fullScale;
    if (scaled < -fullScale) scaled = -fullScale;
    return static_cast<int64_t>(std::nearbyint(scaled));
}

} // namespace

AsioSampleFormat::AsioSampleFormat(ASIOSampleType type) {
    switch (type) {
        case ASIOSTInt16LSB: bitDepth_ = 16; bytesPerSample_ = 2; break;
        case ASIOSTInt24LSB: bitDepth_ = 24; bytesPerSample_ = 3; break;
        case ASIOSTInt32LSB: bitDepth_ = 32; bytesPerSample_ = 4; break;
        default: bitDepth_ = 16; bytesPerSample_ = 0; break;
    }
}

float AsioSampleFormat::int16ToFloat(int16_t sample) noexcept {
    return static_cast<float>(kIn16 * sample);
}

int16_t AsioSampleFormat::floatToInt16(float sample) noexcept {
    return static_cast<int16_t>(quantise(sample, kOut16));
}

void AsioSampleFormat::toFloat(const void* source, float* destination, int samples) const noexcept {
    const auto* s = static_cast<const uint8_t*>(source);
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
                destination[i] = static_cast<float>(kIn24 * (word >> 8));
                break;
            }
            default: {
                const auto word = static_cast<int32_t>(uint32_t(s[0]) | (uint32_t(s[1]) << 8) |
                                                       (uint32_t(s[2]) << 16) | (uint32_t(s[3]) << 24));
                destination[i] = static_cast<float>(kIn32 * word);
                break;
            }
        }
    }
}

void AsioSampleFormat::fromFloat(const float* source, void* destination, int samples) const noexcept {
    auto* d = static_cast<uint8_t*>(destination);
    if (!d) return;
    if (!known()) return;
    const double fullScale = bitDepth_ == 16 ? kOut16 : bitDepth_ == 24 ? kOut24 : kOut32;
    for (int i = 0; i < samples; ++i, d += bytesPerSample_) {
        const auto value = static_cast<uint32_t>(static_cast<int32_t>(quantise(source[i], fullScale)));
        for (int b = 0; b < bytesPerSample_; ++b)
            d[b] = static_cast<uint8_t>(value >> (8 * b));
    }
}

void AsioSampleFormat::clear(void* destination, int samples) const noexcept {
    if (destination && known())
        std::memset(destination, 0, static_cast<size_t>(samples) * static_cast<size_t>(bytesPerSample_));
}

} // namespace asiodevice
