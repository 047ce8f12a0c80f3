#pragma once
// One channel's sample format on the driver side of the ASIO buffers, and
// the conversion between it and the float samples the audio callback sees.
// Integer formats are little-endian; full scale is 2^(bits-1) both ways
// (dsp/PcmSample.h): floats are rounded to the nearest integer (ties to
// even) and clamped to the integer's range, so nothing wraps, NaN becomes 0,
// and every 16-bit and 24-bit sample comes back exactly from a round trip.
#include <cstdint>

#include "driverlink/IAsio.h"

namespace headset::asiodevice {

class AsioSampleFormat {
public:
    AsioSampleFormat() = default;
    explicit AsioSampleFormat(driverlink::ASIOSampleType type);

    // False for a type this device cannot convert; such a channel reads as
    // silence and is written as silence.
    bool known() const { return bytesPerSample_ > 0; }
    int bitDepth() const { return bitDepth_; }
    int bytesPerSample() const { return bytesPerSample_; }

    // Real-time safe: no allocation, no locks.
    void toFloat(const void* source, float* destination, int samples) const noexcept;
    void fromFloat(const float* source, void* destination, int samples) const noexcept;
    void clear(void* destination, int samples) const noexcept;

    // One 16-bit sample each way (the engine's format).
    static float int16ToFloat(int16_t sample) noexcept;
    static int16_t floatToInt16(float sample) noexcept;

private:
    int bitDepth_ = 16;
    int bytesPerSample_ = 0;
};

} // namespace headset::asiodevice
