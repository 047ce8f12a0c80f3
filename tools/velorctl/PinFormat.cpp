/*
 * Builds and describes the pin format blob. `makePcmFormat` fills a zeroed buffer, laid out as
 * KSDATAFORMAT followed by WAVEFORMATEXTENSIBLE, at the offsets the ks layout constants give.
 * `describeFormat` parses such a blob back with `parseAudioFormat` into a one-line summary.
 */
#include "PinFormat.h"

#include "core/ks/DataIntersection.h"
#include "core/ks/KsTypes.h"
#include "protocol/WireBuffer.h"

namespace velorctl {

namespace ks = driver::ks;

std::vector<uint8_t> makePcmFormat(uint32_t channels, uint32_t bitsPerSample, uint32_t sampleRate) {
    std::vector<uint8_t> f(ks::waveformat::kBytes, 0);
    protocol::WireWriter w(f.data(), f.size());
    // Bytes per sample frame. For 2 channels at 16 bits this is 4, so 48000 Hz gives 192000
    // average bytes per second. Bit depths that are not whole bytes are truncated by the division.
    const uint32_t blockAlign = channels * (bitsPerSample / 8);
    w.u32(ks::dataformat::kFormatSize, static_cast<uint32_t>(f.size()));
    w.u32(ks::dataformat::kSampleSize, blockAlign);
    ks::kFormatTypeAudio.writeTo(f.data() + ks::dataformat::kMajorFormat, ks::Guid::kBytes);
    ks::kFormatSubtypePcm.writeTo(f.data() + ks::dataformat::kSubFormat, ks::Guid::kBytes);
    ks::kFormatSpecifierWaveFormatEx.writeTo(f.data() + ks::dataformat::kSpecifier, ks::Guid::kBytes);
    w.u16(ks::waveformat::kFormatTag, ks::waveformat::kTagExtensible);
    w.u16(ks::waveformat::kChannels, static_cast<uint16_t>(channels));
    w.u32(ks::waveformat::kSamplesPerSec, sampleRate);
    w.u32(ks::waveformat::kAvgBytesPerSec, sampleRate * blockAlign);
    w.u16(ks::waveformat::kBlockAlign, static_cast<uint16_t>(blockAlign));
    w.u16(ks::waveformat::kBitsPerSample, static_cast<uint16_t>(bitsPerSample));
    w.u16(ks::waveformat::kExtraSize, ks::waveformat::kExtensibleExtraSize);
    w.u16(ks::waveformat::kValidBitsPerSample, static_cast<uint16_t>(bitsPerSample));
    // Only stereo gets a speaker mask (front left and front right); any other channel count leaves
    // the mask zero.
    w.u32(ks::waveformat::kChannelMask, channels == 2 ? ks::waveformat::kSpeakerFrontLeft |
                                                            ks::waveformat::kSpeakerFrontRight
                                                      : 0);
    // The PCM subtype is written twice: once in the KSDATAFORMAT header and once in the extensible
    // part's SubFormat field.
    ks::kFormatSubtypePcm.writeTo(f.data() + ks::waveformat::kSubFormat, ks::Guid::kBytes);
    return f;
}

std::string describeFormat(const std::vector<uint8_t>& format) {
    ks::AudioFormat a;
    if (!ks::parseAudioFormat(format.data(), format.size(), a)) return "an unreadable format";
    return std::to_string(a.sampleRate) + " Hz, " + std::to_string(a.channels) + " channels, " +
           std::to_string(a.bitsPerSample) + "-bit PCM";
}

} // namespace velorctl
