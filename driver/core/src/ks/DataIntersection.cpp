/*
 * Implements format negotiation for the pins. The caller's range is parsed and checked as PCM
 * audio with the same specifier as a pin range. Common channels, rate and bits are then chosen
 * from the overlap, and an extensible wave format is written. intersectWithPin tries each range of
 * a pin in turn. makeAudioRange builds range bytes for a given channel count, bit depth and rate
 * span. checkPinFormat accepts a concrete format only when a matching pin range contains it.
 */
#include "core/ks/DataIntersection.h"

#include <algorithm>

#include "protocol/WireBuffer.h"

namespace headset::driver::ks {

using protocol::NtStatus;

namespace {

// Range flags that announce an attribute list after the range. The result
// carries no attribute list, so it must not claim one.
constexpr uint32_t kAttributeFlags = 0x2 | 0x4;
// The result always names front left and right, so only stereo can match.
constexpr uint32_t kRequiredChannels = 2;

// The fields of the caller's range. The limits stay 0 when the range is not PCM audio.
struct CallerRange {
    Guid major, sub, specifier;
    uint32_t flags = 0;
    uint32_t maxChannels = 0, minBits = 0, maxBits = 0, minRate = 0, maxRate = 0;
};

Guid guidAt(const protocol::WireReader& r, size_t offset) {
    Guid g;
    Guid::readFrom(r.data() + offset, r.size() - offset, g);
    return g;
}

// Step 1 of the checks: a range that is not even a well-formed range.
bool readCallerRange(const uint8_t* bytes, size_t size, CallerRange& out) {
    protocol::WireReader r(bytes, size);
    uint32_t formatSize = 0;
    if (!r.has(0, dataformat::kHeaderBytes) || !r.u32(dataformat::kFormatSize, formatSize)) return false;
    // The declared size must cover the header and must fit in the bytes actually supplied.
    if (formatSize < dataformat::kHeaderBytes || formatSize > size) return false;
    r.u32(dataformat::kFlags, out.flags);
    out.major = guidAt(r, dataformat::kMajorFormat);
    out.sub = guidAt(r, dataformat::kSubFormat);
    out.specifier = guidAt(r, dataformat::kSpecifier);
    // A well-formed range of another type counts as valid, so intersectAudioFormat reports NoMatch
    // for it instead of InvalidParameter.
    if (out.major != kFormatTypeAudio || out.sub != kFormatSubtypePcm) return true; // not ours: no match later
    if (formatSize < audiorange::kBytes) return false;
    r.u32(audiorange::kMaximumChannels, out.maxChannels);
    r.u32(audiorange::kMinimumBitsPerSample, out.minBits);
    r.u32(audiorange::kMaximumBitsPerSample, out.maxBits);
    r.u32(audiorange::kMinimumSampleFrequency, out.minRate);
    r.u32(audiorange::kMaximumSampleFrequency, out.maxRate);
    // A range whose minimum is above its maximum, for bits or rate, is malformed.
    return out.minBits <= out.maxBits && out.minRate <= out.maxRate;
}

// Closed intervals: 44100–48000 and 48000–96000 overlap at 48000.
bool overlap(uint32_t minA, uint32_t maxA, uint32_t minB, uint32_t maxB) { return minA <= maxB && minB <= maxA; }

} // namespace

NtStatus intersectAudioFormat(const uint8_t* callerRange, size_t callerRangeSize, const AudioDataRange& pinRange,
                              uint8_t* output, size_t outputSize, size_t& bytesNeeded) {
    bytesNeeded = 0;
    CallerRange caller;
    if (!readCallerRange(callerRange, callerRangeSize, caller)) return NtStatus::InvalidParameter;
    if (caller.major != kFormatTypeAudio || caller.sub != kFormatSubtypePcm || caller.specifier != pinRange.specifier ||
        pinRange.majorFormat != kFormatTypeAudio || pinRange.subFormat != kFormatSubtypePcm ||
        !pinRange.hasAudioLimits())
        return NtStatus::NoMatch;

    // The size query is answered before the channel, rate and bit checks. So a size answer does
    // not promise that the full call will match.
    if (output == nullptr || outputSize == 0) {
        bytesNeeded = waveformat::kBytes;
        return NtStatus::BufferOverflow;
    }
    if (outputSize < waveformat::kBytes) {
        bytesNeeded = waveformat::kBytes;
        return NtStatus::BufferTooSmall;
    }

    // The smaller maximum channel count is taken. Caller 8 and pin 2 give 2, while caller 1 gives
    // 1 and fails the stereo check below.
    const uint32_t channels = std::min(caller.maxChannels, pinRange.maximumChannels);
    if (!overlap(caller.minRate, caller.maxRate, pinRange.minimumSampleFrequency, pinRange.maximumSampleFrequency))
        return NtStatus::NoMatch;
    // Because the ranges overlap, the smaller of the two maxima is the highest rate both accept.
    // Caller 8000–192000 and pin 44100–48000 give 48000.
    const uint32_t rate = std::min(caller.maxRate, pinRange.maximumSampleFrequency);
    if (!overlap(caller.minBits, caller.maxBits, pinRange.minimumBitsPerSample, pinRange.maximumBitsPerSample))
        return NtStatus::NoMatch;
    const uint32_t bits = std::min(caller.maxBits, pinRange.maximumBitsPerSample);
    if (channels != kRequiredChannels) return NtStatus::NoMatch;

    // Bytes per frame: 2 channels of 16 bits give 4, so at 48000 the average rate written below is
    // 192000 bytes per second.
    const uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
    protocol::WireWriter w(output, outputSize);
    w.zero(0, waveformat::kBytes);
    // The caller's header is copied as is, then its size and flags are overwritten.
    w.bytes(0, callerRange, dataformat::kHeaderBytes);
    w.u32(dataformat::kFormatSize, waveformat::kBytes);
    w.u32(dataformat::kFlags, caller.flags & ~kAttributeFlags);
    w.u16(waveformat::kFormatTag, waveformat::kTagExtensible);
    w.u16(waveformat::kChannels, static_cast<uint16_t>(channels));
    w.u32(waveformat::kSamplesPerSec, rate);
    w.u32(waveformat::kAvgBytesPerSec, rate * blockAlign);
    w.u16(waveformat::kBlockAlign, blockAlign);
    w.u16(waveformat::kBitsPerSample, static_cast<uint16_t>(bits));
    w.u16(waveformat::kExtraSize, waveformat::kExtensibleExtraSize);
    w.u16(waveformat::kValidBitsPerSample, static_cast<uint16_t>(bits));
    w.u32(waveformat::kChannelMask, waveformat::kSpeakerFrontLeft | waveformat::kSpeakerFrontRight);
    kFormatSubtypePcm.writeTo(output + waveformat::kSubFormat, Guid::kBytes);
    bytesNeeded = waveformat::kBytes;
    return NtStatus::Success;
}

NtStatus intersectWithPin(const PinDescriptor& pin, const uint8_t* callerRange, size_t callerRangeSize,
                          uint8_t* output, size_t outputSize, size_t& bytesNeeded) {
    bytesNeeded = 0;
    // The first result other than NoMatch is returned, so an error or a size query on one range
    // ends the search.
    for (const AudioDataRange& range : pin.dataRanges) {
        const NtStatus s = intersectAudioFormat(callerRange, callerRangeSize, range, output, outputSize, bytesNeeded);
        if (s != NtStatus::NoMatch) return s;
    }
    return NtStatus::NoMatch;
}

std::vector<uint8_t> makeAudioRange(uint32_t channels, uint32_t bitsPerSample, uint32_t minimumRate,
                                    uint32_t maximumRate, const Guid& specifier) {
    AudioDataRange range = pcmRange(specifier, channels, bitsPerSample, minimumRate);
    // The range is built from the minimum rate and its maximum is then set here, so the two bounds
    // may differ.
    range.maximumSampleFrequency = maximumRate;
    std::vector<uint8_t> bytes(audiorange::kBytes);
    range.writeTo(bytes.data(), bytes.size());
    return bytes;
}

// The format must have exactly the range's channel count, and its bits and rate must lie within
// the range, ends included. The first matching range wins, and out is written only on success.
NtStatus checkPinFormat(const PinDescriptor& pin, const uint8_t* format, size_t size, AudioFormat& out) {
    AudioFormat f;
    if (!parseAudioFormat(format, size, f)) return NtStatus::InvalidParameter;
    Guid specifier;
    Guid::readFrom(format + dataformat::kSpecifier, size - dataformat::kSpecifier, specifier);
    for (const AudioDataRange& r : pin.dataRanges) {
        if (r.specifier != specifier || !r.hasAudioLimits() || r.subFormat != kFormatSubtypePcm) continue;
        if (f.channels == r.maximumChannels && f.bitsPerSample >= r.minimumBitsPerSample &&
            f.bitsPerSample <= r.maximumBitsPerSample && f.sampleRate >= r.minimumSampleFrequency &&
            f.sampleRate <= r.maximumSampleFrequency) {
            out = f;
            return NtStatus::Success;
        }
    }
    return NtStatus::NoMatch;
}

} // namespace headset::driver::ks
