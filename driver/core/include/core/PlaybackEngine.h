#pragma once
// Keeps two isochronous OUT requests chasing each other on the headphone
// endpoint. Each completion sends the next request at once, carrying the
// oldest block the mixer has queued or, when there is none, silence. Nothing
// is sent until the mixer first asks (submitIdle), so the output starts at
// the pace of the capture clock.
#include <atomic>
#include <cstdint>

#include "core/IsoNode.h"

namespace headset::driver {

class DeviceContext;
class Mixer;
struct PacketBlock;

class PlaybackEngine {
public:
    static constexpr uint32_t kNodes = 2;
    static constexpr uint32_t kSilencePacketBytes = 192;
    static constexpr unsigned kDrainMs = 200;

    PlaybackEngine(DeviceContext& device, Mixer& mixer, bool pipePresent, uint8_t endpoint, uint32_t maxPacket);
    ~PlaybackEngine();
    PlaybackEngine(const PlaybackEngine&) = delete;
    PlaybackEngine& operator=(const PlaybackEngine&) = delete;

    void start();
    void stop();
    bool started() const { return started_.load(); }
    // Called by the mixer after it queued a block: when no request is in
    // flight, sends every idle node.
    void submitIdle();

    size_t busyNodes() const { return busy_.count(); }
    uint64_t silenceRequests() const { return silenceRequests_.load(); }
    uint64_t blockRequests() const { return blockRequests_.load(); }

private:
    static void onComplete(kernel::UsbIsochronousTransfer& transfer, void* context);
    void complete(IsoNode& node);
    void submitOne();
    void buildFromBlock(IsoNode& node, const PacketBlock& block);
    void buildSilence(IsoNode& node);

    DeviceContext& device_;
    Mixer& mixer_;
    const bool pipePresent_;
    const uint8_t endpoint_;
    IsoNode nodes_[kNodes];
    NodeList idle_;
    NodeList busy_;
    CompletionGate completions_; // the drain at stop waits for completions to leave it
    std::atomic<bool> started_{false};
    std::atomic<uint64_t> silenceRequests_{0};
    std::atomic<uint64_t> blockRequests_{0};
};

} // namespace headset::driver
