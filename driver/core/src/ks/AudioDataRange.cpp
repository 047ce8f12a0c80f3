/*
 * Serialises a data range into a caller buffer. The first formatSize bytes are zeroed, then the
 * header size and the three GUIDs are written. The audio channel, bit and rate limits follow only
 * when the range has them.
 */
#include "core/ks/AudioDataRange.h"

#include "protocol/WireBuffer.h"

namespace headset::driver::ks {

bool AudioDataRange::writeTo(uint8_t* out, size_t size) const {
    protocol::WireWriter w(out, size);
    // A formatSize below the header size or beyond the buffer returns false before any byte is
    // written.
    if (formatSize < dataformat::kHeaderBytes || !w.has(0, formatSize)) return false;
    w.zero(0, formatSize);
    w.u32(dataformat::kFormatSize, formatSize);
    majorFormat.writeTo(out + dataformat::kMajorFormat, Guid::kBytes);
    subFormat.writeTo(out + dataformat::kSubFormat, Guid::kBytes);
    specifier.writeTo(out + dataformat::kSpecifier, Guid::kBytes);
    if (hasAudioLimits()) {
        w.u32(audiorange::kMaximumChannels, maximumChannels);
        w.u32(audiorange::kMinimumBitsPerSample, minimumBitsPerSample);
        w.u32(audiorange::kMaximumBitsPerSample, maximumBitsPerSample);
        w.u32(audiorange::kMinimumSampleFrequency, minimumSampleFrequency);
        w.u32(audiorange::kMaximumSampleFrequency, maximumSampleFrequency);
    }
    return true;
}

} // namespace headset::driver::ks
