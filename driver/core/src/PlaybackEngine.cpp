/*
 * Sends the mixer's headphone blocks to the USB output endpoint through a pool of kNodes
 * isochronous requests. Nodes move from idle_ to busy_ when submitted and back again on
 * completion. Each successful completion while the engine is started submits the next node, so the
 * chain feeds itself. Mixer::mixBlock calls submitIdle, which starts the chain only when nothing
 * is busy. When no ready block fits a node, the request carries usbbuf-many silent packets
 * instead. stop cancels the busy requests and waits for their completions to drain.
 */
#include "core/PlaybackEngine.h"

#include <algorithm>
#include <cstring>

#include "core/DeviceContext.h"
#include "core/Mixer.h"
#include "core/UsbBufferLevel.h"
#include "kernel/SystemThread.h"
#include "core/PacketBlock.h"

namespace headset::driver {

using protocol::NtStatus;

namespace {
// Each packet's status word is set to all ones before sending.
const NtStatus kUnsentPacket = static_cast<NtStatus>(0xFFFFFFFFu);
} // namespace

PlaybackEngine::PlaybackEngine(DeviceContext& device, Mixer& mixer, bool pipePresent, uint8_t endpoint,
                               uint32_t maxPacket)
    : device_(device), mixer_(mixer), pipePresent_(pipePresent), endpoint_(endpoint) {
    const uint32_t packet = IsoNode::sanePacketSize(maxPacket);
    // Room for ten full packets, and at least for a silence request.
    prepareNodes(nodes_, kNodes, std::max(IsoNode::kMaxPackets * packet, IsoNode::kMaxPackets * kSilencePacketBytes),
                 packet, this, idle_);
}

PlaybackEngine::~PlaybackEngine() { stop(); }

void PlaybackEngine::start() { started_ = true; }

void PlaybackEngine::buildFromBlock(IsoNode& node, const PacketBlock& block) {
    kernel::UsbIsochronousTransfer& t = node.transfer;
    t.endpointAddress = endpoint_;
    t.shortTransferOk = false;
    t.buffer = node.buffer.get();
    t.bufferLength = node.bufferBytes;
    t.packetCount = block.packetCount;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < block.packetCount; ++i) {
        // Packets lie back to back: sizes of 192 and 192 give offsets 0 and 192.
        t.packets[i] = {offset, block.packetSizes[i], kUnsentPacket};
        offset += block.packetSizes[i];
    }
    std::memcpy(node.buffer.get(), block.data, block.byteCount);
    t.transferLength = block.byteCount;
}

void PlaybackEngine::buildSilence(IsoNode& node) {
    kernel::UsbIsochronousTransfer& t = node.transfer;
    // The usbbuf level, clamped to its valid range, sets how many silent packets one request
    // carries.
    const uint32_t packets = static_cast<uint32_t>(std::clamp(device_.usbBuffer.load(), kUsbBufferMin, kUsbBufferMax));
    t.endpointAddress = endpoint_;
    t.shortTransferOk = false;
    t.buffer = node.buffer.get();
    t.bufferLength = node.bufferBytes;
    t.packetCount = packets;
    std::memset(node.buffer.get(), 0, packets * kSilencePacketBytes);
    for (uint32_t i = 0; i < packets; ++i) t.packets[i] = {i * kSilencePacketBytes, kSilencePacketBytes, kUnsentPacket};
    t.transferLength = packets * kSilencePacketBytes;
}

void PlaybackEngine::submitOne() {
    IsoNode* node = idle_.takeAny();
    if (!node) return;
    PacketBlock* block = mixer_.takeReadyBlock();
    // A block that would not fit the request (more packets or bytes than a
    // node carries) is played as silence instead of being cut.
    if (block && block->packetCount > 0 && block->packetCount <= IsoNode::kMaxPackets &&
        block->byteCount <= node->bufferBytes) {
        buildFromBlock(*node, *block);
        blockRequests_.fetch_add(1, std::memory_order_relaxed);
    } else {
        buildSilence(*node);
        silenceRequests_.fetch_add(1, std::memory_order_relaxed);
    }
    // The block goes back to the mixer whether it was played or replaced by silence.
    if (block) mixer_.returnBlock(block);
    node->transfer.completion = &PlaybackEngine::onComplete;
    node->transfer.context = node;
    // The node joins busy_ before it is submitted, so an early completion or a cancel finds it
    // there.
    busy_.add(node);
    device_.usb().submitIsochronous(node->transfer);
}

void PlaybackEngine::submitIdle() {
    // Only an empty busy list restarts the chain; while requests are in flight, completions
    // resubmit on their own.
    if (!pipePresent_ || !started_.load() || busy_.count() > 0) return;
    for (uint32_t i = 0; i < kNodes && idle_.count() > 0; ++i) submitOne();
}

void PlaybackEngine::onComplete(kernel::UsbIsochronousTransfer&, void* context) {
    // The context is the node, and the engine comes from node.engine, which prepareNodes sets.
    IsoNode& node = *static_cast<IsoNode*>(context);
    static_cast<PlaybackEngine*>(node.engine)->complete(node);
}

void PlaybackEngine::complete(IsoNode& node) {
    // The node is still on the busy list here; leaving the gate is the last
    // touch of this engine.
    const CompletionGate::Pass pass(completions_);
    busy_.remove(&node);
    idle_.add(&node);
    // A failed or cancelled transfer leaves the node idle, and sending resumes at the next
    // submitIdle once busy_ is empty.
    if (node.transfer.status == NtStatus::Success && started_.load() && pipePresent_) submitOne();
}

void PlaybackEngine::stop() {
    // Only the call that clears started_ drains. A stop from the destructor after an explicit stop
    // returns at once.
    if (!started_.exchange(false)) return;
    cancelAndDrain(device_.usb(), busy_, completions_, kDrainMs);
}

} // namespace headset::driver
