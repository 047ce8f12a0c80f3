/*
 * A fixed-capacity, unordered set of node pointers, with every operation under the list's spin
 * lock.
 */
#include "core/IsoNode.h"

#include <algorithm>

namespace driver {

bool NodeList::add(IsoNode* node) {
    kernel::SpinLockGuard guard(lock_);
    if (count_ == kCapacity) return false;
    nodes_[count_++] = node;
    return true;
}

bool NodeList::remove(IsoNode* node) {
    kernel::SpinLockGuard guard(lock_);
    for (size_t i = 0; i < count_; ++i)
        if (nodes_[i] == node) {
            // Moves the last entry into the hole, so the order is not kept.
            nodes_[i] = nodes_[--count_];
            return true;
        }
    return false;
}

IsoNode* NodeList::takeAny() {
    kernel::SpinLockGuard guard(lock_);
    // Pops the most recently stored entry.
    return count_ ? nodes_[--count_] : nullptr;
}

size_t NodeList::count() const {
    kernel::SpinLockGuard guard(lock_);
    return count_;
}

// out must have room for the current count, which can be up to kCapacity.
size_t NodeList::snapshot(IsoNode** out) const {
    kernel::SpinLockGuard guard(lock_);
    std::copy(nodes_, nodes_ + count_, out);
    return count_;
}

} // namespace driver
