/*
 * A fixed-capacity circular byte queue guarded by a spin lock. head_ is the oldest byte and fill_
 * the count, so the write position is derived rather than stored. Each public method takes the
 * lock, and copyOutLocked relies on its caller holding it. Whenever the ring empties, head_
 * returns to 0.
 */
#include "core/ByteRing.h"

#include <algorithm>
#include <cstring>

namespace headset::driver {

ByteRing::ByteRing(size_t capacity) : capacity_(capacity), data_(new uint8_t[capacity]()) {}

size_t ByteRing::fill() const {
    kernel::SpinLockGuard guard(lock_);
    return fill_;
}

bool ByteRing::appendWithin(const uint8_t* data, size_t n, size_t limit) {
    kernel::SpinLockGuard guard(lock_);
    const size_t bound = std::min(limit, capacity_);
    // The check is written as fill_ > bound - n so it cannot overflow. With capacity 100, limit
    // 64, fill 60 and n 8, it fails because 60 > 56.
    if (n > bound || fill_ > bound - n) return false;
    size_t tail = head_ + fill_;
    if (tail >= capacity_) tail -= capacity_;
    // A write that reaches the end of storage is split. With capacity 100, tail 96 and n 8, four
    // bytes go at 96 and four at 0.
    const size_t first = std::min(n, capacity_ - tail);
    std::memcpy(data_.get() + tail, data, first);
    std::memcpy(data_.get(), data + first, n - first);
    fill_ += n;
    return true;
}

void ByteRing::copyOutLocked(uint8_t* out, size_t n) {
    const size_t first = std::min(n, capacity_ - head_);
    std::memcpy(out, data_.get() + head_, first);
    std::memcpy(out + first, data_.get(), n - first);
    head_ += n;
    if (head_ >= capacity_) head_ -= capacity_;
    fill_ -= n;
    if (fill_ == 0) head_ = 0;
}

bool ByteRing::take(uint8_t* out, size_t n) {
    kernel::SpinLockGuard guard(lock_);
    if (fill_ < n) return false;
    copyOutLocked(out, n);
    return true;
}

// This copies whatever is held up to max, and returns 0 on an empty ring.
size_t ByteRing::takeUpTo(uint8_t* out, size_t max) {
    kernel::SpinLockGuard guard(lock_);
    const size_t n = std::min(fill_, max);
    copyOutLocked(out, n);
    return n;
}

size_t ByteRing::discardBeyond(size_t keep, size_t unit) {
    kernel::SpinLockGuard guard(lock_);
    if (fill_ <= keep || unit == 0) return 0;
    // Only whole units are dropped. With fill 10, keep 3 and unit 4, this drops 4 bytes and leaves
    // 6.
    const size_t n = (fill_ - keep) / unit * unit;
    head_ += n;
    if (head_ >= capacity_) head_ -= capacity_;
    fill_ -= n;
    if (fill_ == 0) head_ = 0;
    return n;
}

void ByteRing::clear() {
    kernel::SpinLockGuard guard(lock_);
    head_ = 0;
    fill_ = 0;
}

} // namespace headset::driver
