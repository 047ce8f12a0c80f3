/*
 * Simulates a USB headset behind the driver's kernel USB calls. Control transfers are answered by
 * HeadsetControlUnit. Isochronous transfers queue per endpoint and are served one packet per 1 ms
 * frame whenever FrameClock calls onFrame. All state sits under mutex_. Finished transfers are
 * gathered into IsoChain lists under the lock, and their completions run after it is released, at
 * Dispatch level. The clock may sleep until the next completion is due, so each request first
 * calls catchUpLocked to work the frames that have passed. Requests that change the queues then
 * call tellClockWhatIsDue so the clock wakes in time.
 */
#include "headset/SoftwareHeadset.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/ExecutionLevel.h"

namespace headset::softheadset {

namespace {

using kernel::NtStatus;
using kernel::UsbControlTransfer;
using kernel::UsbIsochronousTransfer;

// 16-bit stereo is 2 channels of 2 bytes. Every OUT packet length must be a multiple of this.
constexpr uint32_t kStereoFrameBytes = 4;

// Queues are linked through the transfer's first backend word, which the
// backend owns while the transfer is in flight.
template <typename Transfer>
Transfer* nextOf(const Transfer* t) {
    // backendState[0] links transfers in a queue or chain. backendState[1] holds the count of
    // packets served so far.
    return reinterpret_cast<Transfer*>(t->backendState[0]);
}
template <typename Transfer>
void setNext(Transfer* t, Transfer* next) {
    t->backendState[0] = reinterpret_cast<uintptr_t>(next);
}

bool isIn(uint8_t address) { return (address & kernel::usb::kEndpointAddressIn) != 0; }

} // namespace

// Clears t's link first, so t ends the chain even if it still carried a pointer from an endpoint
// queue.
void SoftwareHeadset::IsoChain::append(UsbIsochronousTransfer* t) {
    setNext<UsbIsochronousTransfer>(t, nullptr);
    if (last == nullptr) {
        first = t;
    } else {
        setNext(last, t);
    }
    last = t;
}

// Moves an endpoint's whole queue, in order, into this chain and empties the endpoint. nextPacket
// is reset so a later transfer starts at packet 0.
void SoftwareHeadset::IsoChain::appendAll(Endpoint& e) {
    for (UsbIsochronousTransfer* t = e.head; t != nullptr;) {
        UsbIsochronousTransfer* next = nextOf(t);
        append(t);
        t = next;
    }
    e.head = e.tail = nullptr;
    e.count = 0;
    e.nextPacket = 0;
}

// The layout is parsed from the same bytes the host reads, so alternates and endpoint sizes always
// match the descriptors.
SoftwareHeadset::SoftwareHeadset(const HeadsetModel& model, FrameClock& clock)
    : model_(model), clock_(clock), control_(model) {
    std::string error;
    const std::vector<uint8_t>& config = control_.configurationDescriptor();
    // The descriptors come from our own table; a failure here is a table bug.
    if (!layout_.parse(config.data(), config.size(), error)) std::abort();
    out_.address = layout::kHeadphoneEndpoint;
    in_.address = layout::kMicrophoneEndpoint;
    controlLog_.reserve(256);
    // Anchors the work at the current bus frame, so the first frame worked is the next one.
    worked_ = clock_.currentFrameNumber(); // frames before this one were not ours
    // Attaching comes last because onFrame can run on the clock thread from this point on.
    clock_.attach(this);
}

// Detaching before unplug means no tick runs while the queued transfers are completed with
// DeviceNotConnected.
SoftwareHeadset::~SoftwareHeadset() {
    clock_.detach(this); // waits for a frame in progress
    unplug();
}

// ---------------------------------------------------------------------------
// Completion

void SoftwareHeadset::completeIso(UsbIsochronousTransfer& t, NtStatus status) {
    // Statistics are updated under the lock and the callback runs outside it. The callback may
    // resubmit or free t.
    t.status = status;
    {
        std::lock_guard lock(mutex_);
        ++stats_.isoCompleted;
        if (status == NtStatus::Cancelled) ++stats_.isoCancelled;
        if (status == NtStatus::InvalidParameter) ++stats_.isoRefused;
    }
    if (t.completion != nullptr) {
        kernel::ScopedExecutionLevel level(kernel::ExecutionLevel::Dispatch);
        t.completion(t, t.context);
    }
}

// On a failure, every packet at or past the served count gets the status. Take an 8-packet IN
// transfer cancelled after 3 packets of 96 bytes: packets 3..7 get Cancelled with length 0, and
// transferLength becomes 288.
void SoftwareHeadset::completeChain(IsoChain& chain, NtStatus status) {
    for (UsbIsochronousTransfer* t = chain.first; t != nullptr;) {
        UsbIsochronousTransfer* next = nextOf(t); // the completion may reuse t
        NtStatus s = status;
        if (s != NtStatus::Success) {
            // Packets that were not served carry the transfer's failure; an IN
            // transfer reports the bytes it did receive.
            const uint32_t served = static_cast<uint32_t>(t->backendState[1]);
            uint32_t received = 0;
            for (uint32_t i = 0; i < t->packetCount && i < kernel::kMaxIsochronousPackets; ++i) {
                if (i >= served) {
                    t->packets[i].status = s;
                    if (isIn(t->endpointAddress)) t->packets[i].length = 0;
                }
                if (isIn(t->endpointAddress)) received += t->packets[i].length;
            }
            if (isIn(t->endpointAddress)) t->transferLength = received;
        }
        completeIso(*t, s);
        t = next;
    }
    // The chain is left empty, but the completed transfers may already be reused by their owners.
    chain.first = chain.last = nullptr;
}

void SoftwareHeadset::completeControl(UsbControlTransfer& t, NtStatus status) {
    t.status = status;
    if (t.completion != nullptr) {
        kernel::ScopedExecutionLevel level(kernel::ExecutionLevel::Dispatch);
        t.completion(t, t.context);
    }
}

// ---------------------------------------------------------------------------
// Endpoint 0

NtStatus SoftwareHeadset::submitControl(UsbControlTransfer& t) {
    // Every request is logged, including refused and deferred ones. An OUT payload is copied
    // before it is handled.
    t.actualLength = 0;
    const bool in = (t.setup.requestType & kernel::usb::kDirectionIn) != 0;
    NtStatus status = NtStatus::Pending;
    {
        std::lock_guard lock(mutex_);
        catchUpLocked(); // a new rate counts from the next frame
        ++stats_.controlTransfers;
        ControlRecord record;
        record.setup = t.setup;
        if (!in && t.data != nullptr) record.data.assign(t.data, t.data + t.setup.length);
        // Checks run in order: disconnected first, then a missing buffer, then deferral when
        // answering is off.
        if (!plugged_.load(std::memory_order_relaxed)) {
            status = NtStatus::DeviceNotConnected;
        } else if (t.setup.length > 0 && t.data == nullptr) {
            status = NtStatus::InvalidParameter;
        } else if (!answersControl_) {
            // A deferred request is pushed at the head of the list. Only cancelControl and unplug
            // take requests off it.
            setNext(&t, pendingControl_);
            pendingControl_ = &t;
            ++pendingControlCount_;
            t.status = NtStatus::Pending;
        } else {
            status = control_.handle(t.setup, t.data, t.actualLength);
            if (in && status == NtStatus::Success) record.data.assign(t.data, t.data + t.actualLength);
        }
        record.status = status;
        record.actualLength = t.actualLength;
        // A long-running host keeps the most recent half of a full log.
        if (controlLog_.size() == kControlLogLimit) controlLog_.erase(controlLog_.begin(), controlLog_.begin() + kControlLogLimit / 2);
        controlLog_.push_back(std::move(record));
    }
    // Completion runs outside the lock. Deferred requests are completed later by cancelControl or
    // unplug.
    if (status != NtStatus::Pending) completeControl(t, status);
    return status;
}

// A transfer that is not on the pending list gets no completion from this call.
void SoftwareHeadset::cancelControl(UsbControlTransfer& t) {
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        UsbControlTransfer* previous = nullptr;
        for (UsbControlTransfer* q = pendingControl_; q != nullptr; previous = q, q = nextOf(q)) {
            if (q != &t) continue;
            if (previous == nullptr) {
                pendingControl_ = nextOf(q);
            } else {
                setNext(previous, nextOf(q));
            }
            --pendingControlCount_;
            found = true;
            break;
        }
    }
    if (found) completeControl(t, NtStatus::Cancelled);
}

void SoftwareHeadset::setAnswersControlTransfers(bool answer) {
    std::lock_guard lock(mutex_);
    answersControl_ = answer;
}

// ---------------------------------------------------------------------------
// Configuration and interfaces

void SoftwareHeadset::setInterfaceLocked(uint8_t interfaceNumber, uint8_t alternate, IsoChain& dropped) {
    // Leaving the old setting drops its endpoints and whatever was queued on them.
    if (const auto* old = layout_.findAlternate(interfaceNumber, alternate_[interfaceNumber])) {
        for (uint32_t i = 0; i < old->endpointCount; ++i) {
            if (Endpoint* e = findEndpoint(old->endpoints[i].endpointAddress)) {
                dropped.appendAll(*e);
                e->active = false;
            }
        }
    }
    alternate_[interfaceNumber] = alternate;
    if (const auto* now = layout_.findAlternate(interfaceNumber, alternate)) {
        for (uint32_t i = 0; i < now->endpointCount; ++i) {
            if (Endpoint* e = findEndpoint(now->endpoints[i].endpointAddress)) {
                e->active = true;
                e->maxPacket = now->endpoints[i].maximumPacketSize;
                e->remainder = 0;
                e->rate = 0;
            }
        }
    }
}

// A value of 0 unconfigures and releases every interface. A nonzero value must match the layout
// and list distinct, existing interfaces; for example {1, 1} is refused as a duplicate.
NtStatus SoftwareHeadset::selectConfiguration(uint8_t configurationValue, const uint8_t* interfaceNumbers,
                                              uint32_t interfaceCount) {
    IsoChain dropped;
    NtStatus status = NtStatus::Success;
    {
        std::lock_guard lock(mutex_);
        catchUpLocked();
        if (!plugged_.load(std::memory_order_relaxed)) return NtStatus::DeviceNotConnected;
        if (configurationValue != 0) {
            if (configurationValue != layout_.configurationValue() || interfaceCount == 0 ||
                interfaceCount > layout_.interfaceCount() || interfaceNumbers == nullptr) {
                return NtStatus::InvalidParameter;
            }
            std::array<bool, ConfigurationLayout::kMaxInterfaces> listed{};
            for (uint32_t i = 0; i < interfaceCount; ++i) {
                const uint8_t n = interfaceNumbers[i];
                if (n >= listed.size() || layout_.findInterface(n) == nullptr || listed[n]) {
                    return NtStatus::InvalidParameter;
                }
                listed[n] = true;
            }
            claimed_ = listed;
        } else {
            claimed_.fill(false);
        }
        // Only a configured device has alternates to drop. Every interface then goes back to
        // alternate 0.
        if (configured_) {
            for (uint8_t n = 0; n < ConfigurationLayout::kMaxInterfaces; ++n) setInterfaceLocked(n, 0, dropped);
        }
        alternate_.fill(0);
        configured_ = configurationValue != 0;
    }
    // Dropped transfers are cancelled outside the lock, then the clock gets the new due frame.
    completeChain(dropped, NtStatus::Cancelled);
    tellClockWhatIsDue();
    return status;
}

NtStatus SoftwareHeadset::selectInterface(uint8_t interfaceNumber, uint8_t alternateSetting,
                                          kernel::UsbInterfaceSelection& out) {
    IsoChain dropped;
    {
        std::lock_guard lock(mutex_);
        catchUpLocked();
        if (!plugged_.load(std::memory_order_relaxed)) return NtStatus::DeviceNotConnected;
        if (!configured_) return NtStatus::InvalidDeviceRequest;
        const auto* alt = layout_.findAlternate(interfaceNumber, alternateSetting);
        // Only interfaces claimed in selectConfiguration can change their alternate.
        if (alt == nullptr || interfaceNumber >= claimed_.size() || !claimed_[interfaceNumber]) {
            return NtStatus::InvalidParameter;
        }
        setInterfaceLocked(interfaceNumber, alternateSetting, dropped);
        out = kernel::UsbInterfaceSelection{};
        out.interfaceNumber = interfaceNumber;
        out.alternateSetting = alternateSetting;
        out.pipeCount = alt->endpointCount;
        for (uint32_t i = 0; i < alt->endpointCount; ++i) out.pipes[i] = alt->endpoints[i];
    }
    completeChain(dropped, NtStatus::Cancelled);
    tellClockWhatIsDue();
    return NtStatus::Success;
}

// Only checks that the endpoint exists and is active. The queue is left untouched.
NtStatus SoftwareHeadset::resetPipe(uint8_t endpointAddress) {
    std::lock_guard lock(mutex_);
    if (!plugged_.load(std::memory_order_relaxed)) return NtStatus::DeviceNotConnected;
    const Endpoint* e = findEndpoint(endpointAddress);
    return e != nullptr && e->active ? NtStatus::Success : NtStatus::InvalidParameter;
}

// Only the two streaming endpoints exist, and a model without streaming has none.
SoftwareHeadset::Endpoint* SoftwareHeadset::findEndpoint(uint8_t address) {
    if (!model_.hasAudioStreaming()) return nullptr;
    if (address == out_.address) return &out_;
    if (address == in_.address) return &in_;
    return nullptr;
}

const SoftwareHeadset::Endpoint* SoftwareHeadset::findEndpoint(uint8_t address) const {
    return const_cast<SoftwareHeadset*>(this)->findEndpoint(address);
}

// ---------------------------------------------------------------------------
// Isochronous transfers

bool SoftwareHeadset::validIsochronous(const UsbIsochronousTransfer& t, const Endpoint*& endpoint) const {
    endpoint = findEndpoint(t.endpointAddress);
    if (endpoint == nullptr || !endpoint->active) return false;
    if (t.buffer == nullptr || t.packetCount == 0 || t.packetCount > kernel::kMaxIsochronousPackets) return false;
    for (const UsbIsochronousTransfer* q = endpoint->head; q != nullptr; q = nextOf(q)) {
        if (q == &t) return false; // already in flight
    }
    for (uint32_t i = 0; i < t.packetCount; ++i) {
        const kernel::UsbIsochronousPacket& p = t.packets[i];
        if (isIn(t.endpointAddress)) {
            // IN: the backend writes the lengths; offsets must rise and leave room.
            if (p.offset >= t.bufferLength) return false;
            if (i > 0 && p.offset < t.packets[i - 1].offset) return false;
        } else {
            if (uint64_t{p.offset} + p.length > t.bufferLength) return false;
            if (p.length > endpoint->maxPacket || p.length % kStereoFrameBytes != 0) return false;
        }
    }
    return true;
}

NtStatus SoftwareHeadset::submitIsochronous(UsbIsochronousTransfer& t) {
    NtStatus status = NtStatus::Pending;
    {
        std::lock_guard lock(mutex_);
        catchUpLocked(); // the transfer starts in the frame after the one the bus is in
        ++stats_.isoSubmitted;
        const Endpoint* constEndpoint = nullptr;
        if (!plugged_.load(std::memory_order_relaxed)) {
            status = NtStatus::DeviceNotConnected;
        } else if (!validIsochronous(t, constEndpoint)) {
            status = NtStatus::InvalidParameter;
        } else {
            // Validation succeeded, so the endpoint exists. A transfer added to an empty queue
            // starts at packet 0.
            Endpoint& e = *findEndpoint(t.endpointAddress);
            t.status = NtStatus::Pending;
            // startFrame is set when the first packet is served, not at submission.
            t.startFrame = 0;
            t.backendState[1] = 0; // packets served
            if (isIn(t.endpointAddress)) {
                t.transferLength = 0;
                for (uint32_t i = 0; i < t.packetCount; ++i) t.packets[i].length = 0;
            }
            for (uint32_t i = 0; i < t.packetCount; ++i) t.packets[i].status = NtStatus::Pending;
            setNext<UsbIsochronousTransfer>(&t, nullptr);
            if (e.tail == nullptr) {
                e.head = &t;
                e.nextPacket = 0;
            } else {
                setNext(e.tail, &t);
            }
            e.tail = &t;
            ++e.count;
        }
    }
    if (status != NtStatus::Pending) {
        completeIso(t, status);
    } else {
        // Only a transfer that was queued can change the due frame.
        tellClockWhatIsDue();
    }
    return status;
}

void SoftwareHeadset::cancelIsochronous(UsbIsochronousTransfer& t) {
    IsoChain cancelled;
    {
        std::lock_guard lock(mutex_);
        catchUpLocked(); // the packets served so far are reported
        Endpoint* e = findEndpoint(t.endpointAddress);
        if (e == nullptr) return;
        UsbIsochronousTransfer* previous = nullptr;
        for (UsbIsochronousTransfer* q = e->head; q != nullptr; previous = q, q = nextOf(q)) {
            if (q != &t) continue;
            if (previous == nullptr) {
                // Removing the head discards its progress, so the next transfer starts at its
                // first packet.
                e->head = nextOf(q);
                e->nextPacket = 0;
            } else {
                setNext(previous, nextOf(q));
            }
            if (e->tail == q) e->tail = previous;
            --e->count;
            cancelled.append(q);
            break;
        }
    }
    // A transfer that was not found leaves the chain empty, and nothing is completed.
    completeChain(cancelled, NtStatus::Cancelled);
    tellClockWhatIsDue(); // the next transfer may finish sooner
}

uint32_t SoftwareHeadset::currentFrameNumber() { return clock_.currentFrameNumber(); }

// ---------------------------------------------------------------------------
// The frame tick

uint32_t SoftwareHeadset::framesThisMs(Endpoint& e, uint32_t rate) {
    if (e.rate != rate) { // a new rate starts a fresh 1 ms grid
        e.rate = rate;
        e.remainder = 0;
    }
    e.remainder += rate;
    const uint32_t frames = e.remainder / 1000;
    e.remainder %= 1000;
    return frames;
}

// Serves one packet per frame whatever its length. The expected frame count is only used to report
// an underrun to the sink.
void SoftwareHeadset::playOut(uint32_t frameNumber, FrameRecord& record, IsoChain& done) {
    Endpoint& e = out_;
    if (!e.active) return;
    const uint32_t rate = control_.rate(e.address);
    const uint32_t expected = framesThisMs(e, rate);
    UsbIsochronousTransfer* t = e.head;
    if (t == nullptr) {
        ++stats_.outUnderruns;
        record.flags |= FrameRecord::kOutUnderrun;
        sink_->missing(expected, rate);
        return;
    }
    if (e.nextPacket == 0) t->startFrame = frameNumber;
    kernel::UsbIsochronousPacket& p = t->packets[e.nextPacket];
    const uint32_t frames = p.length / kStereoFrameBytes; // validated: whole frames, within max packet
    std::memcpy(outSamples_.data(), t->buffer + p.offset, p.length);
    sink_->write(outSamples_.data(), frames, rate);
    p.status = NtStatus::Success;
    ++stats_.outPackets;
    stats_.outFrames += frames;
    record.flags |= FrameRecord::kOutPlayed;
    record.outBytes = static_cast<uint16_t>(p.length);
    // The served count tells completeChain which packets to mark if the transfer fails later.
    t->backendState[1] = ++e.nextPacket;
    // A finished transfer leaves the queue now. Its completion runs after the lock is released.
    if (e.nextPacket == t->packetCount) {
        e.head = nextOf(t);
        if (e.head == nullptr) e.tail = nullptr;
        --e.count;
        e.nextPacket = 0;
        t->status = NtStatus::Success;
        done.append(t);
    }
}

// The source is rendered every frame, even with no transfer queued, so its timeline keeps moving.
// The frame count is capped at the capacity of micSamples_.
void SoftwareHeadset::captureIn(uint32_t frameNumber, FrameRecord& record, IsoChain& done) {
    Endpoint& e = in_;
    if (!e.active) return;
    const uint32_t channels = model_.microphoneChannels;
    const uint32_t frameBytes = 2 * channels;
    const uint32_t rate = control_.rate(e.address);
    const uint32_t frames = std::min<uint32_t>(framesThisMs(e, rate), micSamples_.size() / channels);
    // The microphone runs whether or not the host collects its packets.
    source_->render(micSamples_.data(), frames, channels, rate);
    UsbIsochronousTransfer* t = e.head;
    if (t == nullptr) {
        ++stats_.inLostFrames;
        record.flags |= FrameRecord::kInLost;
        return;
    }
    if (e.nextPacket == 0) t->startFrame = frameNumber;
    const uint32_t index = e.nextPacket;
    kernel::UsbIsochronousPacket& p = t->packets[index];
    // The room runs up to the next packet's offset, or to the buffer end for the last packet,
    // capped at maxPacket.
    const uint32_t end = index + 1 < t->packetCount ? t->packets[index + 1].offset : t->bufferLength;
    const uint32_t room = std::min<uint32_t>(end - p.offset, e.maxPacket);
    uint32_t bytes = frames * frameBytes;
    p.status = NtStatus::Success;
    if (bytes > room) {
        // The reply is cut to whole frames. For example, stereo with a room of 198 bytes sends 196
        // bytes and flags BufferOverflow.
        bytes = room - room % frameBytes;
        p.status = NtStatus::BufferOverflow;
        ++stats_.inOverrunPackets;
    }
    std::memcpy(t->buffer + p.offset, micSamples_.data(), bytes);
    p.length = bytes;
    t->transferLength += bytes;
    ++stats_.inPackets;
    stats_.inFrames += bytes / frameBytes;
    record.flags |= FrameRecord::kInDelivered;
    record.inBytes = static_cast<uint16_t>(bytes);
    t->backendState[1] = ++e.nextPacket;
    if (e.nextPacket == t->packetCount) {
        e.head = nextOf(t);
        if (e.head == nullptr) e.tail = nullptr;
        --e.count;
        e.nextPacket = 0;
        t->status = NtStatus::Success;
        done.append(t);
    }
}

void SoftwareHeadset::workFrameLocked(uint32_t frameNumber, IsoChain& outDone, IsoChain& inDone) {
    // worked_ advances even while unplugged, so these frames are never worked again.
    worked_ = frameNumber;
    if (!plugged_.load(std::memory_order_relaxed)) return;
    ++stats_.frames;
    FrameRecord record;
    record.frame = frameNumber;
    if (configured_) {
        playOut(frameNumber, record, outDone);
        captureIn(frameNumber, record, inDone);
    }
    // History is a ring of kFrameHistory records. historyCount_ keeps counting, and its remainder
    // picks the slot.
    history_[historyCount_ % kFrameHistory] = record;
    ++historyCount_;
}

void SoftwareHeadset::onFrame(uint32_t frameNumber) {
    IsoChain outDone;
    IsoChain inDone;
    {
        std::lock_guard lock(mutex_);
        // A request may have worked this frame already (it held nothing due).
        if (static_cast<int32_t>(frameNumber - worked_) <= 0) return;
        workFrameLocked(frameNumber, outDone, inDone);
    }
    completeChain(outDone, NtStatus::Success);
    completeChain(inDone, NtStatus::Success);
}

// Returns the fewest packets left on any active head transfer. Eight packets with three served
// gives 5: the fifth frame from now completes it.
uint32_t SoftwareHeadset::framesUntilCompletionLocked() const {
    if (!plugged_.load(std::memory_order_relaxed) || !configured_) return FrameTickTarget::kNothingDue;
    uint32_t frames = FrameTickTarget::kNothingDue;
    for (const Endpoint* e : {&out_, &in_}) {
        // One packet a frame: the head transfer finishes with its last one.
        if (e->active && e->head != nullptr) frames = std::min(frames, e->head->packetCount - e->nextPacket);
    }
    return frames;
}

uint32_t SoftwareHeadset::framesUntilDue(uint32_t lastTicked) {
    std::lock_guard lock(mutex_);
    const uint32_t frames = framesUntilCompletionLocked();
    if (frames == FrameTickTarget::kNothingDue) return frames;
    // Counted from the later of the frame worked and the frame ticked (the
    // clock skips frames it was too late for: nothing is served in them).
    const uint32_t from = static_cast<int32_t>(worked_ - lastTicked) > 0 ? worked_ : lastTicked;
    // For example, lastTicked 100, worked_ 103 and 5 packets left give 103 + 5 - 100 = 8 frames.
    return from + frames - lastTicked;
}

void SoftwareHeadset::catchUpLocked() {
    const uint32_t bus = clock_.currentFrameNumber();
    if (static_cast<int32_t>(bus - worked_) <= 0) return; // manual clock, or a tick's own request
    const uint32_t untilDue = framesUntilCompletionLocked();
    // Frames up to the bus's, stopping short of the due one: nothing finishes
    // in them, so the chains stay empty and no completion runs here.
    const uint32_t frames = std::min(bus - worked_, untilDue - 1);
    IsoChain outDone;
    IsoChain inDone;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t frame = worked_ + 1;
        // Inside this scope, the source and sink read the frame being worked from
        // currentFrameNumber, not the bus frame.
        const FrameClock::FrameScope scope(clock_, frame);
        workFrameLocked(frame, outDone, inDone);
    }
}

void SoftwareHeadset::tellClockWhatIsDue() {
    uint32_t due = 0;
    {
        std::lock_guard lock(mutex_);
        const uint32_t frames = framesUntilCompletionLocked();
        if (frames == FrameTickTarget::kNothingDue) return;
        // The due frame is computed under the lock. dueBy is called after the lock is released.
        due = worked_ + frames;
    }
    clock_.dueBy(due);
}

// ---------------------------------------------------------------------------
// Plumbing and observation

void SoftwareHeadset::unplug() {
    IsoChain gone;
    UsbControlTransfer* controls = nullptr;
    {
        std::lock_guard lock(mutex_);
        catchUpLocked(); // an IN transfer reports what it received until now
        // plugged_ is cleared before the queues are emptied, so any request that takes the lock
        // afterwards gets DeviceNotConnected.
        plugged_.store(false, std::memory_order_release);
        gone.appendAll(out_);
        gone.appendAll(in_);
        out_.active = in_.active = false;
        controls = pendingControl_;
        pendingControl_ = nullptr;
        pendingControlCount_ = 0;
    }
    // Pending controls complete newest first, because they were pushed at the head of the list.
    while (controls != nullptr) {
        UsbControlTransfer* next = nextOf(controls);
        completeControl(*controls, NtStatus::DeviceNotConnected);
        controls = next;
    }
    completeChain(gone, NtStatus::DeviceNotConnected);
}

void SoftwareHeadset::setMicrophoneSource(MicrophoneSource* source) {
    std::lock_guard lock(mutex_);
    catchUpLocked(); // the frames that passed heard the previous one
    // A null argument falls back to the built-in silence source, so render never sees a null
    // source.
    source_ = source != nullptr ? source : &silence_;
}

void SoftwareHeadset::setHeadphoneSink(HeadphoneSink* sink) {
    std::lock_guard lock(mutex_);
    catchUpLocked();
    // A null argument falls back to the built-in discard sink.
    sink_ = sink != nullptr ? sink : &discard_;
}

std::vector<uint8_t> SoftwareHeadset::configurationDescriptor() const {
    std::lock_guard lock(mutex_);
    return control_.configurationDescriptor();
}

uint32_t SoftwareHeadset::rate(uint8_t endpointAddress) const {
    std::lock_guard lock(mutex_);
    return control_.rate(endpointAddress);
}

int16_t SoftwareHeadset::volume(uint8_t channel) const {
    std::lock_guard lock(mutex_);
    return control_.volume(channel);
}

bool SoftwareHeadset::isConfigured() const {
    std::lock_guard lock(mutex_);
    return configured_;
}

uint8_t SoftwareHeadset::alternateSetting(uint8_t interfaceNumber) const {
    std::lock_guard lock(mutex_);
    return interfaceNumber < alternate_.size() ? alternate_[interfaceNumber] : 0;
}

std::vector<ControlRecord> SoftwareHeadset::controlLog() const {
    std::lock_guard lock(mutex_);
    return controlLog_;
}

void SoftwareHeadset::clearControlLog() {
    std::lock_guard lock(mutex_);
    controlLog_.clear();
}

HeadsetStatistics SoftwareHeadset::statistics() const {
    std::lock_guard lock(mutex_);
    // What the bus did until now, as a tick every frame would have shown it.
    const_cast<SoftwareHeadset*>(this)->catchUpLocked();
    return stats_;
}

std::vector<FrameRecord> SoftwareHeadset::recentFrames() const {
    std::lock_guard lock(mutex_);
    // What the bus did until now, as a tick every frame would have shown it.
    const_cast<SoftwareHeadset*>(this)->catchUpLocked();
    // Returns up to kFrameHistory of the newest records, oldest first.
    const uint64_t n = std::min<uint64_t>(historyCount_, kFrameHistory);
    std::vector<FrameRecord> out;
    out.reserve(n);
    for (uint64_t i = historyCount_ - n; i < historyCount_; ++i) out.push_back(history_[i % kFrameHistory]);
    return out;
}

uint32_t SoftwareHeadset::queuedTransfers(uint8_t endpointAddress) const {
    std::lock_guard lock(mutex_);
    // What the bus did until now, as a tick every frame would have shown it.
    const_cast<SoftwareHeadset*>(this)->catchUpLocked();
    const Endpoint* e = findEndpoint(endpointAddress);
    // Counts whole transfers still queued, including one that is partly served.
    return e == nullptr ? 0 : e->count;
}

uint32_t SoftwareHeadset::pendingControlTransfers() const {
    std::lock_guard lock(mutex_);
    // No catch-up runs here, because deferred control transfers do not depend on frames.
    return pendingControlCount_;
}

} // namespace headset::softheadset
