/*
 * Keeps isochronous request nodes on fixed-capacity pointer lists guarded by a spin lock, and sets
 * up and tears down a pool of them. prepareNodes gives each node a zeroed buffer, its packet size
 * and its owning engine, then puts it on the idle list. An engine then moves nodes between its
 * idle and busy lists. cancelAndDrain cancels every busy request and waits, up to a time limit,
 * for the busy list and the completion gate to empty.
 */
#include "core/IsoNode.h"

#include <algorithm>

#include "kernel/SystemThread.h"

namespace headset::driver {

bool NodeList::add(IsoNode* node) {
    kernel::SpinLockGuard guard(lock_);
    // When the list is full the node is not stored, and the caller learns this only from the false
    // result.
    if (count_ == kCapacity) return false;
    nodes_[count_++] = node;
    return true;
}

bool NodeList::remove(IsoNode* node) {
    kernel::SpinLockGuard guard(lock_);
    for (size_t i = 0; i < count_; ++i)
        if (nodes_[i] == node) {
            // The last entry fills the hole, so order is not kept; only the first match is
            // removed.
            nodes_[i] = nodes_[--count_];
            return true;
        }
    return false;
}

IsoNode* NodeList::takeAny() {
    kernel::SpinLockGuard guard(lock_);
    return count_ ? nodes_[--count_] : nullptr;
}

size_t NodeList::count() const {
    kernel::SpinLockGuard guard(lock_);
    return count_;
}

void prepareNodes(IsoNode* nodes, uint32_t count, uint32_t bufferBytes, uint32_t maxPacket, void* engine,
                  NodeList& idle) {
    for (uint32_t i = 0; i < count; ++i) {
        IsoNode& node = nodes[i];
        node.maxPacket = maxPacket;
        node.bufferBytes = bufferBytes;
        // The buffer has at least one byte, so a node with zero bufferBytes still gets one.
        node.buffer.reset(new uint8_t[std::max<uint32_t>(bufferBytes, 1)]());
        node.engine = engine;
        idle.add(&node);
    }
}

void cancelAndDrain(kernel::UsbDevice& usb, NodeList& busy, const CompletionGate& gate, unsigned drainMs) {
    IsoNode* nodes[NodeList::kCapacity];
    // Cancelling works on a copy, so the list lock is not held across cancelIsochronous; the copy
    // needs room for kCapacity pointers.
    const size_t n = busy.snapshot(nodes);
    for (size_t i = 0; i < n; ++i) usb.cancelIsochronous(nodes[i]->transfer);
    // A completion enters the gate before its node leaves the busy list, so
    // the busy list is read first: once both are empty, no completion is
    // inside the engine and none can start.
    for (unsigned waited = 0; waited < drainMs; ++waited) {
        if (busy.count() == 0 && gate.inside() == 0) return;
        kernel::delayMilliseconds(1);
    }
}

size_t NodeList::snapshot(IsoNode** out) const {
    kernel::SpinLockGuard guard(lock_);
    std::copy(nodes_, nodes_ + count_, out);
    return count_;
}

} // namespace headset::driver
