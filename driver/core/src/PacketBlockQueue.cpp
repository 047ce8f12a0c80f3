/*
 * A fixed-size FIFO of PacketBlock pointers guarded by a spin lock: push fails when the queue is
 * full, and popOldest returns null when it is empty.
 */
#include "core/PacketBlockQueue.h"

namespace headset::driver {

bool PacketBlockQueue::push(PacketBlock* block) {
    kernel::SpinLockGuard guard(lock_);
    if (count_ == kCapacity) return false;
    // The slots wrap: the tail slot is head_ + count_ modulo kCapacity.
    items_[(head_ + count_) % kCapacity] = block;
    ++count_;
    return true;
}

PacketBlock* PacketBlockQueue::popOldest() {
    kernel::SpinLockGuard guard(lock_);
    if (count_ == 0) return nullptr;
    PacketBlock* b = items_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return b;
}

size_t PacketBlockQueue::size() const {
    kernel::SpinLockGuard guard(lock_);
    return count_;
}

} // namespace headset::driver
