#pragma once
// The data format a client offers a streaming pin: KSDATAFORMAT followed by
// WAVEFORMATEXTENSIBLE (PCM), and a readable form of one.
#include <cstdint>
#include <string>
#include <vector>

namespace velorctl {

std::vector<uint8_t> makePcmFormat(uint32_t channels, uint32_t bitsPerSample, uint32_t sampleRate);
// "48000 Hz, 2 channels, 16-bit PCM"; "an unreadable format" when it does not parse.
std::string describeFormat(const std::vector<uint8_t>& format);

} // namespace velorctl
