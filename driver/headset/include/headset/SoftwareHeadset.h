#pragma once
// A USB Audio Class 1.0 headset in software, behind the driver's UsbDevice
// interface.
//
// Endpoint 0 is answered by HeadsetControlUnit at once, before submitControl
// returns (unless a test has told the headset to stop answering: then control
// transfers stay pending until cancelControl or unplug completes them).
//
// Isochronous transfers queue per endpoint and are served one packet per 1 ms
// frame of the FrameClock, in submission order. Within frame n:
//   1. one packet of the head OUT transfer is played into the headphone sink
//      (or, with nothing queued while the stream is on, an underrun is counted
//      and the sink hears silence);
//   2. the microphone source renders this frame's samples — 44 or 45 frames at
//      44.1 kHz (an exact accumulator gives nine 44s and one 45 per 10 ms), 48
//      at 48 kHz, 96 at 96 kHz — and they fill one packet of the head IN
//      transfer (or are lost when nothing is queued);
//   3. the transfers that finished in this frame complete, OUT before IN.
// A transfer submitted during frame n (from a completion, say) starts in frame
// n+1.
//
// Frames are worked lazily on a real-time clock: the clock thread is woken
// only for the frames in which a transfer completes (framesUntilDue), and the
// frames before one are worked back to back, either when it comes or, on the
// caller's thread, at the start of every request and observation (up to the
// frame the bus is in, never into a frame that completes something). What
// the driver sees is the same as with a tick every frame: each request lands
// in the frame it was made in, and every completion runs on the clock thread
// in its own frame. Every completion runs at dispatch level and never while the headset's
// lock is held, so the driver may resubmit from inside it while request
// threads call the headset concurrently. Each submitted transfer completes
// exactly once: served, refused at submit (STATUS_INVALID_PARAMETER),
// cancelled (STATUS_CANCELLED, also when an interface change drops its
// endpoint) or unplugged (STATUS_DEVICE_NOT_CONNECTED).
//
// IN packets: each packet's room is the distance to the next packet's offset
// (or to the end of the buffer), at most the endpoint's maximum packet size.
// A frame that does not fit is cut to whole frames and the packet's status is
// STATUS_BUFFER_OVERFLOW (the data overrun a host controller reports); the
// transfer still succeeds.
//
// The microphone source and the headphone sink are called with the headset's
// lock held, as part of a frame's work (on the clock thread, or on a
// request's thread catching up, with the clock's currentFrameNumber() saying
// the frame worked): they must be quick and must not call back into the
// headset.
//
// Samples on the bus are little-endian; this build assumes a little-endian host.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "headset/ConfigurationLayout.h"
#include "headset/DiscardSink.h"
#include "headset/FrameClock.h"
#include "headset/HeadphoneSink.h"
#include "headset/HeadsetControlUnit.h"
#include "headset/HeadsetModel.h"
#include "headset/MicrophoneSource.h"
#include "headset/SilenceSource.h"
#include "kernel/UsbDevice.h"

namespace headset::softheadset {

struct ControlRecord {
    kernel::UsbSetupPacket setup{};
    kernel::NtStatus status = kernel::NtStatus::Pending; // Pending: left unanswered
    uint32_t actualLength = 0;
    std::vector<uint8_t> data; // OUT: the data stage as received; IN: the bytes returned
};

// What happened on the bus in one frame.
struct FrameRecord {
    enum Flags : uint8_t {
        kOutPlayed = 0x01,   // an OUT packet was played
        kOutUnderrun = 0x02, // the headphone stream was on but nothing was queued
        kInDelivered = 0x04, // an IN packet was filled
        kInLost = 0x08,      // the microphone stream was on but nothing was queued
    };
    uint32_t frame = 0;
    uint16_t outBytes = 0;
    uint16_t inBytes = 0;
    uint8_t flags = 0;
};

struct HeadsetStatistics {
    uint64_t frames = 0; // frames ticked while plugged
    uint64_t outPackets = 0;
    uint64_t outFrames = 0;    // audio frames played
    uint64_t outUnderruns = 0; // 1 ms frames without an OUT packet while streaming
    uint64_t inPackets = 0;
    uint64_t inFrames = 0;         // audio frames delivered to the host
    uint64_t inLostFrames = 0;     // 1 ms frames without an IN transfer while streaming
    uint64_t inOverrunPackets = 0; // IN packets cut short for lack of room
    uint64_t isoSubmitted = 0;
    uint64_t isoCompleted = 0; // every completion, whatever its status
    uint64_t isoRefused = 0;   // completed with STATUS_INVALID_PARAMETER at submit
    uint64_t isoCancelled = 0;
    uint64_t controlTransfers = 0;
};

class SoftwareHeadset : public kernel::UsbDevice, private FrameTickTarget {
public:
    static constexpr uint32_t kFrameHistory = 4096;
    static constexpr size_t kControlLogLimit = 8192;

    SoftwareHeadset(const HeadsetModel& model, FrameClock& clock);
    ~SoftwareHeadset() override;
    SoftwareHeadset(const SoftwareHeadset&) = delete;
    SoftwareHeadset& operator=(const SoftwareHeadset&) = delete;

    // kernel::UsbDevice
    kernel::NtStatus submitControl(kernel::UsbControlTransfer& transfer) override;
    void cancelControl(kernel::UsbControlTransfer& transfer) override;
    kernel::NtStatus selectConfiguration(uint8_t configurationValue, const uint8_t* interfaceNumbers,
                                         uint32_t interfaceCount) override;
    kernel::NtStatus selectInterface(uint8_t interfaceNumber, uint8_t alternateSetting,
                                     kernel::UsbInterfaceSelection& out) override;
    kernel::NtStatus resetPipe(uint8_t endpointAddress) override;
    kernel::NtStatus submitIsochronous(kernel::UsbIsochronousTransfer& transfer) override;
    void cancelIsochronous(kernel::UsbIsochronousTransfer& transfer) override;
    uint32_t currentFrameNumber() override;

    // The microphone and the headphones. Not owned; null restores silence /
    // discard. After the call returns the previous one is no longer used.
    void setMicrophoneSource(MicrophoneSource* source);
    void setHeadphoneSink(HeadphoneSink* sink);

    // Test switch: false makes endpoint 0 stop answering (time-out tests).
    void setAnswersControlTransfers(bool answer);

    // Surprise removal: every queued transfer completes with
    // STATUS_DEVICE_NOT_CONNECTED, and so does every later request.
    void unplug();
    bool isPlugged() const { return plugged_.load(std::memory_order_acquire); }

    const HeadsetModel& model() const { return model_; }
    std::vector<uint8_t> configurationDescriptor() const;
    uint32_t rate(uint8_t endpointAddress) const;
    int16_t volume(uint8_t channel) const;
    bool isConfigured() const;
    uint8_t alternateSetting(uint8_t interfaceNumber) const;

    // Observations for tests.
    std::vector<ControlRecord> controlLog() const;
    void clearControlLog();
    HeadsetStatistics statistics() const;
    std::vector<FrameRecord> recentFrames() const; // oldest first, at most kFrameHistory
    uint32_t queuedTransfers(uint8_t endpointAddress) const;
    uint32_t pendingControlTransfers() const;

private:
    // One isochronous endpoint: its queue (linked through backendState[0])
    // and its stream state. Guarded by mutex_.
    struct Endpoint {
        uint8_t address = 0;
        bool active = false; // its interface is in an alternate setting that has it
        uint16_t maxPacket = 0;
        kernel::UsbIsochronousTransfer* head = nullptr;
        kernel::UsbIsochronousTransfer* tail = nullptr;
        uint32_t count = 0;
        uint32_t nextPacket = 0; // of the head transfer
        uint32_t rate = 0;       // rate the accumulator runs at
        uint32_t remainder = 0;  // frame accumulator, in 1/1000 audio frames
    };
    // A chain of transfers to complete once the lock is released.
    struct IsoChain {
        kernel::UsbIsochronousTransfer* first = nullptr;
        kernel::UsbIsochronousTransfer* last = nullptr;
        void append(kernel::UsbIsochronousTransfer* t);
        void appendAll(Endpoint& e);
    };

    void onFrame(uint32_t frameNumber) override;
    uint32_t framesUntilDue(uint32_t lastTicked) override;
    // The work of frame n, under the lock; what finished goes to the chains.
    void workFrameLocked(uint32_t frameNumber, IsoChain& outDone, IsoChain& inDone);
    // Works the frames that have passed on the bus, short of the next one in
    // which a transfer completes (that one is the clock thread's).
    void catchUpLocked();
    // Frames after the last one worked until the head transfer of an endpoint
    // completes, or FrameTickTarget::kNothingDue.
    uint32_t framesUntilCompletionLocked() const;
    void tellClockWhatIsDue();
    void playOut(uint32_t frameNumber, FrameRecord& record, IsoChain& done);
    void captureIn(uint32_t frameNumber, FrameRecord& record, IsoChain& done);
    uint32_t framesThisMs(Endpoint& e, uint32_t rate);

    Endpoint* findEndpoint(uint8_t address);
    const Endpoint* findEndpoint(uint8_t address) const;
    bool validIsochronous(const kernel::UsbIsochronousTransfer& t, const Endpoint*& endpoint) const;
    void setInterfaceLocked(uint8_t interfaceNumber, uint8_t alternate, IsoChain& dropped);
    void completeChain(IsoChain& chain, kernel::NtStatus status);
    void completeIso(kernel::UsbIsochronousTransfer& t, kernel::NtStatus status);
    void completeControl(kernel::UsbControlTransfer& t, kernel::NtStatus status);

    const HeadsetModel& model_;
    FrameClock& clock_;
    ConfigurationLayout layout_; // constant after construction

    mutable std::mutex mutex_; // guards everything below
    std::atomic<bool> plugged_{true};
    HeadsetControlUnit control_;
    bool answersControl_ = true;
    kernel::UsbControlTransfer* pendingControl_ = nullptr; // linked through backendState[0]
    uint32_t pendingControlCount_ = 0;
    bool configured_ = false;
    std::array<bool, ConfigurationLayout::kMaxInterfaces> claimed_{};
    std::array<uint8_t, ConfigurationLayout::kMaxInterfaces> alternate_{};
    Endpoint out_;
    Endpoint in_;
    uint32_t worked_ = 0; // the last frame whose work is done
    SilenceSource silence_;
    DiscardSink discard_;
    MicrophoneSource* source_ = &silence_;
    HeadphoneSink* sink_ = &discard_;
    std::vector<ControlRecord> controlLog_;
    HeadsetStatistics stats_;
    std::array<FrameRecord, kFrameHistory> history_{};
    uint64_t historyCount_ = 0;
    // Scratch for one frame: the largest packet either endpoint may carry.
    std::array<int16_t, 1024> outSamples_{};
    std::array<int16_t, 1024> micSamples_{};
};

} // namespace headset::softheadset
