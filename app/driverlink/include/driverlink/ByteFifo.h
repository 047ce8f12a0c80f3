#pragma once
// A first-in first-out store of bytes with a capacity fixed at construction.
// Appends that do not fit are refused whole; nothing allocates after
// construction, so the audio thread can use it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace headset::driverlink {

class ByteFifo {
public:
    explicit ByteFifo(size_t capacity) : bytes_(std::make_unique<uint8_t[]>(capacity)), capacity_(capacity) {}

    size_t size() const { return fill_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return fill_ == 0; }
    const uint8_t* data() const { return bytes_.get(); }
    void clear() { fill_ = 0; }

    // False, and nothing appended, when the bytes do not fit.
    bool append(const uint8_t* source, size_t count) {
        if (count > capacity_ - fill_) return false;
        std::memcpy(bytes_.get() + fill_, source, count);
        fill_ += count;
        return true;
    }
    // Moves `count` bytes from the front (count <= size()).
    void take(uint8_t* destination, size_t count) {
        std::memcpy(destination, bytes_.get(), count);
        std::memmove(bytes_.get(), bytes_.get() + count, fill_ - count);
        fill_ -= count;
    }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_;
    size_t fill_ = 0;
};

} // namespace headset::driverlink
