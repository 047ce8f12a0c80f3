/*
 * Fills the requested frames of every channel with zeros and ignores the sample rate.
 */
#include "headset/SilenceSource.h"

#include <cstring>

namespace headset::softheadset {

void SilenceSource::render(int16_t* interleaved, uint32_t frames, uint32_t channels, uint32_t) {
    std::memset(interleaved, 0, sizeof(int16_t) * frames * channels);
}

} // namespace headset::softheadset
