#include "core/CaptureEngine.h"

#include <algorithm>
#include <cstring>

#include "core/DeviceContext.h"
#include "core/Mixer.h"
#include "core/UsbBufferLevel.h"

namespace headset::driver {

using protocol::NtStatus;

CaptureEngine::CaptureEngine(DeviceContext& device, Mixer& mixer, bool pipePresent, uint8_t endpoint,
                             uint32_t maxPacket)
    : device_(device), mixer_(mixer), pipePresent_(pipePresent), endpoint_(endpoint) {
    const uint32_t packet = IsoNode::sanePacketSize(maxPacket);
    prepareNodes(nodes_, kNodes, IsoNode::kMaxPackets * packet, packet, this, idle_);
}

CaptureEngine::~CaptureEngine() { stop(); }

void CaptureEngine::build(IsoNode& node) {
    kernel::UsbIsochronousTransfer& t = node.transfer;
    // The live "usbbuf" level, read at every build: a change takes effect
    // with the next requests.
    const uint32_t packets = static_cast<uint32_t>(std::clamp(device_.usbBuffer.load(), kUsbBufferMin, kUsbBufferMax));
    t.endpointAddress = endpoint_;
    t.shortTransferOk = true;
    t.buffer = node.buffer.get();
    t.bufferLength = node.bufferBytes;
    t.packetCount = packets;
    for (uint32_t i = 0; i < packets; ++i) t.packets[i] = {i * node.maxPacket, 0, NtStatus::Success};
    t.transferLength = packets * node.maxPacket;
    t.completion = &CaptureEngine::onComplete;
    t.context = &node;
}

void CaptureEngine::submitIdleNodes() {
    if (!pipePresent_) return;
    // Take the idle nodes first: a request that fails at once completes
    // inside submit and goes back to the idle list, and must not be sent
    // again in this pass.
    IsoNode* nodes[kNodes];
    size_t count = 0;
    while (count < kNodes)
        if (IsoNode* node = idle_.takeAny())
            nodes[count++] = node;
        else
            break;
    for (size_t i = 0; i < count; ++i) {
        busy_.add(nodes[i]);
        build(*nodes[i]);
        device_.usb().submitIsochronous(nodes[i]->transfer);
    }
}

void CaptureEngine::start() {
    if (!pipePresent_ || started_.exchange(true)) return;
    submitIdleNodes();
    watchdogStop_ = false;
    stopWake_.clear();
    watchdogThread_.start([this] { watchdog(); }, kWatchdogPriority);
}

void CaptureEngine::watchdog() {
    for (;;) {
        // Requests go idle only when they fail, which wakes this thread; the
        // time-out is a safety net, not a rhythm.
        idleWake_.wait(kWatchdogSafetyNetMs);
        if (watchdogStop_.load()) return;
        if (idle_.count() == 0) continue;
        // A device that fails every request is not driven in a tight loop.
        if (stopWake_.wait(kWatchdogPauseMs)) return;
        if (started_.load() && idle_.count() > 0) {
            watchdogResubmits_.fetch_add(idle_.count(), std::memory_order_relaxed);
            submitIdleNodes();
        }
    }
}

void CaptureEngine::onComplete(kernel::UsbIsochronousTransfer&, void* context) {
    IsoNode& node = *static_cast<IsoNode*>(context);
    static_cast<CaptureEngine*>(node.engine)->complete(node);
}

void CaptureEngine::complete(IsoNode& node) {
    // The node is still on the busy list here; leaving the gate is the last
    // touch of this engine.
    const CompletionGate::Pass pass(completions_);
    const kernel::UsbIsochronousTransfer& t = node.transfer;
    if (!protocol::isError(t.status) && t.transferLength != 0) {
        // Pack the packets one after another; every length is checked
        // against the packet's own room before it is used.
        uint32_t gathered = 0;
        const uint32_t count = std::min(t.packetCount, kernel::kMaxIsochronousPackets);
        for (uint32_t i = 0; i < count; ++i) {
            const auto& p = t.packets[i];
            uint32_t length = p.length;
            if (p.offset > node.bufferBytes || length > node.bufferBytes - p.offset) length = 0;
            length = std::min(length, kGatherBytes - gathered);
            std::memcpy(gather_ + gathered, node.buffer.get() + p.offset, length);
            packetSizes_[i] = length;
            gathered += length;
        }
        mixer_.mixBlock(gather_, gathered, packetSizes_, count);
    }
    if (t.status == NtStatus::Success && started_.load()) {
        build(node);
        device_.usb().submitIsochronous(node.transfer);
        return;
    }
    busy_.remove(&node);
    idle_.add(&node);
    idleWake_.signal();
}

void CaptureEngine::stop() {
    if (!started_.exchange(false)) return;
    watchdogStop_ = true;
    stopWake_.signal();
    idleWake_.signal();
    watchdogThread_.join();
    cancelAndDrain(device_.usb(), busy_, completions_, kDrainMs);
}

} // namespace headset::driver
