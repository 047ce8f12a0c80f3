#pragma once
// A first-in first-out list of packet blocks with its own spin lock. The
// mixer and the playback engine move the two blocks between a free list and
// a ready queue; nothing allocates.
#include <cstddef>

#include "core/PacketBlock.h"
#include "kernel/SpinLock.h"

namespace headset::driver {

class PacketBlockQueue {
public:
    static constexpr size_t kCapacity = 2;

    bool push(PacketBlock* block);
    PacketBlock* popOldest();
    size_t size() const;

private:
    mutable kernel::SpinLock lock_; // guards the fields below
    PacketBlock* items_[kCapacity] = {};
    size_t head_ = 0;
    size_t count_ = 0;
};

} // namespace headset::driver
