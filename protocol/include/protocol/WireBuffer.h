/*
 * Two mirror-image views over a caller-owned byte range, one read-only and one writable, that
 * store integers least significant byte first at explicit offsets. Neither view owns its bytes: it
 * keeps only the pointer and size, so the range must outlive the view. A null pointer gives size
 * zero, after which every access with a nonzero count fails before any dereference. A failed read
 * leaves its output argument as it was, and wordOr relies on that to return its fallback.
 */
#pragma once
// Bounds-checked little-endian access to request and response buffers.
// Every read or write names a byte offset; one that would leave the buffer
// does nothing and reports false, so a short caller buffer can never be
// overrun, whatever the request claims.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace headset::protocol {

class WireReader {
public:
    WireReader() = default;
    // A null pointer forces the size to zero, so has() then accepts only a zero count at offset
    // zero.
    WireReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
    explicit WireReader(std::span<const uint8_t> s) : WireReader(s.data(), s.size()) {}

    size_t size() const { return size_; }
    // Tests the offset first and then compares count with the room left by subtraction, so offset
    // + count is never formed and cannot wrap; with size 8, offset 6 and count 4, the check is 4
    // <= 2, which fails.
    bool has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }

    bool u8(size_t offset, uint8_t& out) const {
        if (!has(offset, 1)) return false;
        out = data_[offset];
        return true;
    }
    bool u16(size_t offset, uint16_t& out) const {
        if (!has(offset, 2)) return false;
        out = static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8));
        return true;
    }
    bool u32(size_t offset, uint32_t& out) const {
        if (!has(offset, 4)) return false;
        out = static_cast<uint32_t>(data_[offset]) | (static_cast<uint32_t>(data_[offset + 1]) << 8) |
              (static_cast<uint32_t>(data_[offset + 2]) << 16) | (static_cast<uint32_t>(data_[offset + 3]) << 24);
        return true;
    }
    bool u64(size_t offset, uint64_t& out) const {
        uint32_t lo = 0, hi = 0;
        // The output is assigned only after both halves are read, so a buffer holding just the low
        // word leaves it untouched.
        if (!u32(offset, lo) || !u32(offset + 4, hi)) return false;
        out = (static_cast<uint64_t>(hi) << 32) | lo;
        return true;
    }
    // Word n is the 32-bit word at byte offset 4n.
    bool word(size_t n, uint32_t& out) const { return u32(4 * n, out); }
    // Starting v at the fallback covers both outcomes, since u32 writes v only on success.
    uint32_t wordOr(size_t n, uint32_t fallback) const {
        uint32_t v = fallback;
        return word(n, v) ? v : fallback;
    }
    bool bytes(size_t offset, void* dst, size_t count) const {
        if (!has(offset, count)) return false;
        // Skipping memcpy for a zero count keeps a null data_ (size zero) out of the call, since
        // has(0, 0) still succeeds there.
        if (count) std::memcpy(dst, data_ + offset, count);
        return true;
    }
    const uint8_t* data() const { return data_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

class WireWriter {
public:
    WireWriter() = default;
    WireWriter(uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
    explicit WireWriter(std::span<uint8_t> s) : WireWriter(s.data(), s.size()) {}

    size_t size() const { return size_; }
    bool has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }

    bool u8(size_t offset, uint8_t v) {
        if (!has(offset, 1)) return false;
        data_[offset] = v;
        return true;
    }
    bool u16(size_t offset, uint16_t v) {
        if (!has(offset, 2)) return false;
        data_[offset] = static_cast<uint8_t>(v);
        data_[offset + 1] = static_cast<uint8_t>(v >> 8);
        return true;
    }
    bool u32(size_t offset, uint32_t v) {
        if (!has(offset, 4)) return false;
        // Byte i takes bits 8i to 8i+7; for example, 0x11223344 is stored as 44 33 22 11.
        for (int i = 0; i < 4; ++i) data_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
        return true;
    }
    bool u64(size_t offset, uint64_t v) {
        if (!has(offset, 8)) return false; // all or nothing
        return u32(offset, static_cast<uint32_t>(v)) && u32(offset + 4, static_cast<uint32_t>(v >> 32));
    }
    bool word(size_t n, uint32_t v) { return u32(4 * n, v); }
    bool bytes(size_t offset, const void* src, size_t count) {
        if (!has(offset, count)) return false;
        if (count) std::memcpy(data_ + offset, src, count);
        return true;
    }
    // Fills with zero bytes under the same all-or-nothing bounds check as bytes().
    bool zero(size_t offset, size_t count) {
        if (!has(offset, count)) return false;
        if (count) std::memset(data_ + offset, 0, count);
        return true;
    }
    uint8_t* data() { return data_; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace headset::protocol
