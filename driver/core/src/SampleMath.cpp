#include "core/SampleMath.h"

#include <cstring>

namespace headset::driver {

void copyScaled(int16_t* dst, const int16_t* src, uint32_t samples, uint32_t percent) {
    if (percent == 100) {
        // Unity gain still saturates -32768 to -32767, as every scaled copy does.
        for (uint32_t i = 0; i < samples; ++i) dst[i] = src[i] == -32768 ? -32767 : src[i];
        return;
    }
    for (uint32_t i = 0; i < samples; ++i) dst[i] = scalePercent(src[i], percent);
}

} // namespace headset::driver
