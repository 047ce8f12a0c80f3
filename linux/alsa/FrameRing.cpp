/*
 * A fixed byte ring of 4-byte frames: resize zero-fills it, and pieces maps a running frame
 * position onto one span or, across the end, two, which read and write copy through.
 */
#include "FrameRing.h"

#include <algorithm>
#include <cstring>

namespace headset::alsaplugin {

void FrameRing::resize(uint32_t frames) {
    frames_ = frames;
    bytes_.assign(static_cast<size_t>(frames) * kBytesPerFrame, 0);
}

FrameRing::Pieces FrameRing::pieces(uint64_t position, uint32_t count) {
    Pieces p;
    if (frames_ == 0 || count == 0) return p;
    // Count is capped at the ring size; e.g. 8 frames, position 14, count 5: start 6, head 2, so 8
    // bytes at offset 24 then 12 bytes from the ring's start.
    count = std::min(count, frames_);
    const uint32_t start = static_cast<uint32_t>(position % frames_);
    const uint32_t head = std::min(count, frames_ - start);
    p.first = bytes_.data() + static_cast<size_t>(start) * kBytesPerFrame;
    p.firstBytes = static_cast<size_t>(head) * kBytesPerFrame;
    if (head < count) {
        p.second = bytes_.data();
        p.secondBytes = static_cast<size_t>(count - head) * kBytesPerFrame;
    }
    return p;
}

void FrameRing::write(uint64_t position, const uint8_t* from, uint32_t count) {
    const Pieces p = pieces(position, count);
    if (p.firstBytes) std::memcpy(p.first, from, p.firstBytes);
    if (p.secondBytes) std::memcpy(p.second, from + p.firstBytes, p.secondBytes);
}

void FrameRing::read(uint64_t position, uint8_t* to, uint32_t count) {
    const Pieces p = pieces(position, count);
    if (p.firstBytes) std::memcpy(to, p.first, p.firstBytes);
    if (p.secondBytes) std::memcpy(to + p.firstBytes, p.second, p.secondBytes);
}

} // namespace headset::alsaplugin
