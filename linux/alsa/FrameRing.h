#pragma once
// The plug-in's audio buffer: the ALSA buffer of a stream, 16-bit stereo
// frames in a ring addressed by a running frame count (position modulo the
// ring's size). Sized once per hw_params; nothing allocates afterwards.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace headset::alsaplugin {

class FrameRing {
public:
    static constexpr uint32_t kBytesPerFrame = 4; // 16-bit stereo

    // The one or two contiguous pieces that hold a run of frames.
    struct Pieces {
        uint8_t* first = nullptr;
        size_t firstBytes = 0;
        uint8_t* second = nullptr;
        size_t secondBytes = 0;
    };

    void resize(uint32_t frames);
    uint32_t frames() const { return frames_; }

    Pieces pieces(uint64_t position, uint32_t count);
    void write(uint64_t position, const uint8_t* from, uint32_t count);
    void read(uint64_t position, uint8_t* to, uint32_t count);

private:
    std::vector<uint8_t> bytes_;
    uint32_t frames_ = 0;
};

} // namespace headset::alsaplugin
