#pragma once
// The driver's mixer. Once per completed capture request it routes three
// six-channel sources (Windows playback, the application's link output, the
// microphone) into three six-channel destinations (Windows recording, the
// application's link input, the headphones) through the routing matrix,
// applies the gains, and queues the headphone block for the playback engine
// with the packet sizes of the capture block, so the output runs at exactly
// the rate of the input.
//
// Integer audio only. All buffers are allocated when the mixer is created;
// mixBlock never allocates and holds at most one spin lock at a time.
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/ByteRing.h"
#include "core/MixerTap.h"
#include "core/PacketBlock.h"
#include "core/PacketBlockQueue.h"
#include "core/PinSlot.h"
#include "protocol/RoutingMatrix.h"

namespace headset::driver {

class DeviceContext;
class PlaybackEngine;

struct MixerStatistics {
    uint64_t blocksMixed = 0;
    uint64_t blocksSkipped = 0;          // oversized blocks
    uint64_t headphoneBlocksDropped = 0; // no free packet block
    uint64_t linkBlocksDropped = 0;      // link capture ring full
    uint64_t linkPlaybackMissing = 0;    // the application's block not there in time (after its first answer)
    uint64_t overlappingCalls = 0;       // a second mixBlock while one ran (refused)
    uint64_t linkResyncs = 0;            // takes that dropped stale link playback first
    uint64_t linkFramesDropped = 0;      // six-channel frames those drops removed
};

class Mixer {
public:
    static constexpr uint32_t kBufferBytes = 23040; // 1920 six-channel frames
    static constexpr uint32_t kPinRingBytes = 30720;
    static constexpr uint32_t kMonoMicMaxPacket = 96;
    static constexpr uint32_t kChannels = 6;               // channels of a working frame
    static constexpr uint32_t kFrameBytes = 2 * kChannels; // one six-channel frame
    static constexpr uint32_t kStereoFrameBytes = 4;
    // A capture block this close to the working buffers' size is skipped.
    static constexpr uint32_t kBlockHeadroomBytes = 64;

    Mixer(DeviceContext& device, PinSlot& renderSlot, PinSlot& captureSlot);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    void setPlaybackEngine(PlaybackEngine* engine) { playback_.store(engine); }

    // data: the request's packets packed one after another (modified in
    // place by the microphone gain); packetSizes: their actual lengths.
    void mixBlock(uint8_t* data, uint32_t byteCount, const uint32_t* packetSizes, uint32_t packetCount);

    // The playback engine takes the oldest ready block and returns it.
    PacketBlock* takeReadyBlock() { return ready_.popOldest(); }
    void returnBlock(PacketBlock* block) { free_.push(block); }
    size_t readyBlocks() const { return ready_.size(); }

    // A pin entering its slot starts from an empty ring. Capture: the ring
    // fills up while nobody records; without the flush a recording would run
    // that far behind for good. Render (a new stream, not a resume from
    // pause, whose tail belongs to it): a stream that stopped mid-block
    // leaves its last partial block behind, and the next stream would start
    // that far late. Called under the slot lock, so each only leaves a note
    // for the next block.
    void onCapturePinRegistered() { captureFlushPending_.store(true, std::memory_order_release); }
    void onRenderPinRegistered() { renderFlushPending_.store(true, std::memory_order_release); }

    MixerStatistics statistics() const;

    // An observer of the pin streams (null: none). Set before streaming or
    // at any time; the tap must outlive the mixer or be cleared first.
    void setTap(MixerTap* tap) { tap_.store(tap, std::memory_order_release); }

private:
    // One block's sizes: n stereo frames out of the capture data (a mono
    // microphone's block counts twice its bytes in stereo form).
    struct BlockSize {
        uint32_t frames = 0;       // n
        uint32_t stereoBytes = 0;  // 4 n: the headphone block and the pin streams
        uint32_t workingBytes = 0; // 12 n: one block of six-channel frames
    };

    bool micIsMono() const;
    static bool fitsWorkingBuffers(uint32_t byteCount, bool mono);

    // The steps of mixBlock, in order.
    bool routeBlock(); // the matrix for this block; returns whether the link runs
    void applyMicrophoneGain(int16_t* samples, uint32_t count);
    void clearWorkingBuffers(const BlockSize& block);
    void spreadMicrophone(const int16_t* mic, const BlockSize& block, bool mono);
    void takeLinkPlayback(bool linkRunning, const BlockSize& block);
    void takeRender(const BlockSize& block, MixerTap* tap, uint32_t rate);
    void mixSources(const BlockSize& block);
    void mixInto(int16_t* destination, uint32_t row0, const protocol::RoutingMatrix& m, uint32_t frames);
    void deliverLinkCapture(bool linkRunning, const BlockSize& block);
    void deliverRecording(const BlockSize& block, MixerTap* tap, uint32_t rate);
    void pullRender(uint32_t bytes);
    void pushCapture(uint32_t bytes);
    void writeHeadphones(uint32_t frames);
    void queueHeadphoneBlock(uint32_t byteCount, const uint32_t* packetSizes, uint32_t packetCount, bool mono);

    DeviceContext& device_;
    PinSlot& renderSlot_;
    PinSlot& captureSlot_;
    std::atomic<PlaybackEngine*> playback_{nullptr};
    std::atomic<MixerTap*> tap_{nullptr};
    std::atomic_flag mixing_ = ATOMIC_FLAG_INIT;
    std::atomic<bool> captureFlushPending_{false};
    std::atomic<bool> renderFlushPending_{false};
    bool linkAnswering_ = false;  // audio thread only: the application has answered since the link started
    uint32_t linkStartsSeen_ = 0; // audio thread only

    // Working buffers (audio thread only).
    std::unique_ptr<int16_t[]> srcRender_, srcAsio_, srcMic_;
    std::unique_ptr<int16_t[]> dstCapture_, dstAsio_, dstHeadphone_;
    std::unique_ptr<int16_t[]> renderStereo_, captureStereo_, headphoneStereo_, pinScratch_;
    protocol::RoutingMatrix matrix_;

    ByteRing renderRing_;
    ByteRing captureRing_;

    PacketBlock blocks_[2];
    PacketBlockQueue free_;
    PacketBlockQueue ready_;

    // Statistics: written by the audio thread, read by anyone.
    std::atomic<uint64_t> blocksMixed_{0}, blocksSkipped_{0}, headphoneDropped_{0}, linkDropped_{0}, overlapping_{0},
        linkPlaybackMissing_{0}, linkResyncs_{0}, linkFramesDropped_{0};
};

} // namespace headset::driver
