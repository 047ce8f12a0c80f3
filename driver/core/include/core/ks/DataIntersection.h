#pragma once
// Format negotiation of the streaming pins: a client offers an audio data
// range, the pin answers with the one concrete format both can do, as a
// KSDATAFORMAT header followed by WAVEFORMATEXTENSIBLE (104 bytes).
//
// Order of the checks, and what each failure returns:
//   1. the caller's range is structurally broken: shorter than the 64-byte
//      header, a FormatSize under 64 or past the buffer, an audio PCM range
//      without its limits (FormatSize under 84), or a minimum above its
//      maximum: STATUS_INVALID_PARAMETER;
//   2. it is not the pin's kind of range (major format audio, sub-format PCM,
//      the pin range's specifier), or the pin range has no audio limits:
//      STATUS_NO_MATCH;
//   3. no output buffer: bytesNeeded = 104, STATUS_BUFFER_OVERFLOW; an output
//      buffer under 104 bytes: bytesNeeded = 104, STATUS_BUFFER_TOO_SMALL;
//   4. rates or bit depths that do not overlap, or a channel count other
//      than 2 after taking the smaller maximum: STATUS_NO_MATCH.
// On success exactly 104 bytes are written and bytesNeeded is 104; on any
// failure the output buffer is untouched.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ks/AudioDataRange.h"
#include "core/ks/FilterDescriptor.h"
#include "core/ks/KsTypes.h"
#include "protocol/NtStatus.h"

namespace headset::driver::ks {

protocol::NtStatus intersectAudioFormat(const uint8_t* callerRange, size_t callerRangeSize,
                                        const AudioDataRange& pinRange, uint8_t* output, size_t outputSize,
                                        size_t& bytesNeeded);

// The intersection against every range of a pin, in the pin's order, as the
// class driver runs it: the first answer other than STATUS_NO_MATCH is
// returned (a malformed caller range fails at once). A pin without ranges
// matches nothing.
protocol::NtStatus intersectWithPin(const PinDescriptor& pin, const uint8_t* callerRange, size_t callerRangeSize,
                                    uint8_t* output, size_t outputSize, size_t& bytesNeeded);

// An 84-byte audio PCM range as a client would offer it (bits as both
// minimum and maximum).
std::vector<uint8_t> makeAudioRange(uint32_t channels, uint32_t bitsPerSample, uint32_t minimumRate,
                                    uint32_t maximumRate, const Guid& specifier = kFormatSpecifierWaveFormatEx);

// The stream format carried by a KSDATAFORMAT + WAVEFORMATEX(TENSIBLE) block
// and its reader (protocol/PinFormat.h).
using protocol::pinformat::AudioFormat;
using protocol::pinformat::parseAudioFormat;

// The format a client asks a pin to be created with: STATUS_INVALID_PARAMETER
// when it does not parse, STATUS_NO_MATCH when no range of the pin with the
// format's specifier allows it (a channel count other than the range's
// maximum does not fit: the streams are always stereo), else success with
// the format in `out`.
protocol::NtStatus checkPinFormat(const PinDescriptor& pin, const uint8_t* format, size_t size, AudioFormat& out);

} // namespace headset::driver::ks
