/*
 * Derives the upmixer's fixed framing from a sample rate. The analysis length is interpolated from
 * a small rate table and rounded to a multiple of four. From it come the next power-of-two
 * transform size, a hop of a quarter of that length and the count of bins processed up to 24 kHz.
 * forSampleRate throws std::invalid_argument for rates outside its limits before computing
 * anything.
 */
#include "upmix/UpmixConfig.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

namespace headset::upmix {

namespace {

struct WindowPoint {
    double sampleRate;
    double length;
};

// Analysis length at the standard rates; other rates interpolate linearly.
static const WindowPoint kWindowPoints[] = {
    {11025.0, 384.0},
    {22050.0, 768.0},
    {44100.0, 1536.0},
    {88200.0, 3072.0},
    {176400.0, 6144.0},
    {352800.0, 8192.0},
};

// At 48000 Hz: t = 3900/44100 ≈ 0.088, so length = 1536 + 0.088·1536 ≈ 1671, truncated, and
// remainder 3 rounds up to 1672.
uint32_t analysisLengthFor(uint32_t sampleRate) {
    const double fs = sampleRate;
    const auto first = std::begin(kWindowPoints);
    const auto last = std::end(kWindowPoints) - 1;
    uint32_t length;
    if (fs <= first->sampleRate) {
        length = static_cast<uint32_t>(first->length);
    } else if (fs >= last->sampleRate) {
        length = static_cast<uint32_t>(last->length);
    } else {
        auto hi = first + 1;
        while (hi->sampleRate < fs) ++hi;
        const auto lo = hi - 1;
        const double t = (fs - lo->sampleRate) / (hi->sampleRate - lo->sampleRate);
        length = static_cast<uint32_t>(lo->length + t * (hi->length - lo->length));
    }
    // Nearest multiple of 4; a remainder of exactly 2 rounds down.
    const uint32_t remainder = length % 4;
    return remainder <= 2 ? length - remainder : length + (4 - remainder);
}

} // namespace

UpmixConfig UpmixConfig::forSampleRate(uint32_t sampleRate) {
    if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate) {
        throw std::invalid_argument("upmix: sample rate " + std::to_string(sampleRate) +
                                    " Hz is outside " + std::to_string(kMinSampleRate) + ".." +
                                    std::to_string(kMaxSampleRate) + " Hz");
    }
    UpmixConfig c;
    c.sampleRate = sampleRate;
    c.analysisLength = analysisLengthFor(sampleRate);
    c.log2TransformSize = 0;
    while ((1u << c.log2TransformSize) < c.analysisLength) ++c.log2TransformSize;
    c.transformSize = 1u << c.log2TransformSize;
    c.hop = c.analysisLength / 4;
    // With the length a multiple of four this equals 2·hop; for 1672, hop 418 and offset 836.
    c.synthesisOffset = c.analysisLength - 2 * c.hop;
    c.bins = c.transformSize / 2 + 1;
    // At 96 kHz the length is 3344 and the size 4096: 24000·4096/96000 = 1024, so 1025 of the 2049
    // bins are processed; at 48 kHz all 1025 are.
    const uint64_t nyquistLimited = 24000ull * c.transformSize / sampleRate;
    c.processedBins = static_cast<uint32_t>(std::min<uint64_t>(c.transformSize / 2, nyquistLimited)) + 1;
    return c;
}

} // namespace headset::upmix
