#pragma once
// A byte FIFO of fixed capacity with its own spin lock. Appends are all or
// nothing (data that do not fit are refused whole); takes move bytes from
// the front only when enough are there. Storage is allocated once, at
// construction; the operations never allocate.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kernel/SpinLock.h"

namespace headset::driver {

class ByteRing {
public:
    explicit ByteRing(size_t capacity);

    size_t capacity() const { return capacity_; }
    size_t fill() const;

    // Appends n bytes if fill + n <= limit (and <= capacity); false = dropped.
    bool append(const uint8_t* data, size_t n) { return appendWithin(data, n, capacity_); }
    bool appendWithin(const uint8_t* data, size_t n, size_t limit);
    // Moves exactly n bytes from the front if at least n are there.
    bool take(uint8_t* out, size_t n);
    // Moves min(fill, max) bytes from the front; returns the count.
    size_t takeUpTo(uint8_t* out, size_t max);
    // Drops the oldest bytes beyond `keep`, in whole units of `unit` bytes
    // (so frames stay aligned); returns how many were dropped.
    size_t discardBeyond(size_t keep, size_t unit);
    void clear();

private:
    void copyOutLocked(uint8_t* out, size_t n);

    const size_t capacity_;
    std::unique_ptr<uint8_t[]> data_;
    mutable kernel::SpinLock lock_; // guards head_ and fill_
    size_t head_ = 0;
    size_t fill_ = 0;
};

} // namespace headset::driver
