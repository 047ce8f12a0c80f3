#pragma once
// One isochronous request that an engine keeps for the whole life of the
// device: the transfer block, its data buffer (room for ten packets) and
// the engine it belongs to. NodeList is an idle or busy list of such nodes
// with its own spin lock and count; a node is on exactly one list, except
// for the instant it moves between them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kernel/SpinLock.h"
#include "kernel/UsbDevice.h"

namespace headset::driver {

struct IsoNode {
    static constexpr uint32_t kMaxPackets = kernel::kMaxIsochronousPackets;

    kernel::UsbIsochronousTransfer transfer;
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t bufferBytes = 0;
    uint32_t maxPacket = 0;
    void* engine = nullptr;

    // A maximum packet size outside 0..1024 is taken as 192.
    static uint32_t sanePacketSize(uint32_t maxPacket) { return maxPacket > 1024 ? 192 : maxPacket; }
};

class NodeList;

// Gives each node its buffer and engine and puts it on the idle list
// (engine creation, passive level).
void prepareNodes(IsoNode* nodes, uint32_t count, uint32_t bufferBytes, uint32_t maxPacket, void* engine,
                  NodeList& idle);
class CompletionGate;
// Cancels every request on the busy list and waits until their completions
// have moved them off it and have left the engine (`gate`), at most
// `drainMs` milliseconds.
void cancelAndDrain(kernel::UsbDevice& usb, NodeList& busy, const CompletionGate& gate, unsigned drainMs);

// Counts the completions running inside an engine. A completion passes the
// gate while its node is still on the busy list and leaves it as its last
// touch of the engine, so a drain that waits for an empty busy list and an
// empty gate never lets the engine be deleted under a completion that has
// already moved its node to the idle list (and still signals or reads the
// engine's state after that).
class CompletionGate {
public:
    class Pass {
    public:
        explicit Pass(CompletionGate& gate) : gate_(gate) { gate_.inside_.fetch_add(1, std::memory_order_acq_rel); }
        ~Pass() { gate_.inside_.fetch_sub(1, std::memory_order_release); }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        CompletionGate& gate_;
    };

    uint32_t inside() const { return inside_.load(std::memory_order_acquire); }

private:
    std::atomic<uint32_t> inside_{0};
};

class NodeList {
public:
    static constexpr size_t kCapacity = 8;

    bool add(IsoNode* node);
    bool remove(IsoNode* node);
    IsoNode* takeAny();
    size_t count() const;
    // Copies the members into out (at most kCapacity); returns how many.
    size_t snapshot(IsoNode** out) const;

private:
    mutable kernel::SpinLock lock_; // guards the fields below
    IsoNode* nodes_[kCapacity] = {};
    size_t count_ = 0;
};

} // namespace headset::driver
