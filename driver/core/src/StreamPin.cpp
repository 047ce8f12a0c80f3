/*
 * A stream pin that moves audio between the driver and buffers the client submits. Frames wait in
 * submitted_. The frame currently being read or written is leading_, and finished frames go to
 * ejected_ for return to the client. setState follows the pin state machine and registers the pin
 * in the shared slot when the change calls for it; an unregistered pin is flushed on entering
 * Stop. pullRender drains playback frames and pushCapture fills capture frames, both through
 * copyScaled with a percent gain. Each moved byte is added to position_.
 */
#include "core/StreamPin.h"

#include <algorithm>

#include "core/SampleMath.h"
#include "core/ks/PinStateMachine.h"

namespace headset::driver {

using protocol::NtStatus;

StreamPin::StreamPin(uint32_t pinId, Direction direction, PinSlot& slot, void (*onRegister)(void*, bool), void* context)
    : id_(pinId), direction_(direction), slot_(slot), onRegister_(onRegister), registerContext_(context) {}

StreamPin::~StreamPin() { unregisterFromSlot(); }

// Refuses a null frame, a frame without data, and a size that is zero or not a whole number of
// blocks. done is reset so the frame is processed from its start. The result is that of the queue
// push, which may also refuse.
bool StreamPin::submit(StreamFrame* frame) {
    if (!frame || !frame->data || frame->size == 0 || frame->size % kBlockAlign != 0) return false;
    frame->done = 0;
    return submitted_.push(frame);
}

// Any error from the state machine returns before the pin changes. registerInSlot runs before
// ranSinceAcquire_ is updated, so its callback sees whether the pin had already been registered
// since the last Acquire or Stop. The flag is then cleared on Acquire or Stop and set after a
// registration. Frames are flushed only on entering Stop from another state.
NtStatus StreamPin::setState(PinState to) {
    const PinState from = state_.load();
    const ks::PinStateChange change = ks::pinStateChange(from, to, running_.load());
    if (change.status != NtStatus::Success) return change.status;
    if (change.slot == ks::SlotAction::Register) registerInSlot(ranSinceAcquire_);
    if (change.slot == ks::SlotAction::Unregister) unregisterFromSlot();
    running_ = change.running;
    state_ = to;
    if (to == PinState::Acquire || to == PinState::Stop) ranSinceAcquire_ = false;
    if (change.slot == ks::SlotAction::Register) ranSinceAcquire_ = true;
    if (to == PinState::Stop && from != PinState::Stop) flushFrames();
    return NtStatus::Success;
}

void StreamPin::registerInSlot(bool resumed) {
    // A second registration is ignored, so the callback runs once per registration.
    if (registered_) return;
    kernel::SpinLockGuard guard(slot_.lock);
    slot_.pin = this;
    registered_ = true;
    if (onRegister_) onRegister_(registerContext_, resumed);
}

void StreamPin::unregisterFromSlot() {
    if (!registered_) return;
    kernel::SpinLockGuard guard(slot_.lock);
    // The slot is cleared only if it still points at this pin, so another pin that has since taken
    // it keeps it.
    if (slot_.pin == this) slot_.pin = nullptr;
    registered_ = false;
}

void StreamPin::flushFrames() {
    // Out of the slot: this thread is the only consumer now.
    kernel::SpinLockGuard guard(slot_.lock);
    // The leading frame goes first, then every submitted one, so the client gets them back in
    // submission order.
    if (leading_) ejectLeading();
    while (StreamFrame* f = submitted_.pop()) ejected_.push(f);
}

// The next frame is taken lazily. hasLeading_ mirrors whether one is present, with relaxed
// ordering only.
StreamFrame* StreamPin::leading() {
    if (!leading_) {
        leading_ = submitted_.pop();
        hasLeading_.store(leading_ != nullptr, std::memory_order_relaxed);
    }
    return leading_;
}

void StreamPin::ejectLeading() {
    if (!leading_) return;
    ejected_.push(leading_);
    leading_ = nullptr;
    hasLeading_.store(false, std::memory_order_relaxed);
}

// n is in bytes and the samples are 16-bit, so n/2 samples are copied from the unread part of the
// frame. For example, n = 256 moves 128 samples and advances done and position_ by 256.
size_t StreamPin::copyOutOf(StreamFrame& frame, uint8_t* out, size_t n, uint32_t gain) {
    copyScaled(reinterpret_cast<int16_t*>(out), reinterpret_cast<const int16_t*>(frame.data + frame.done),
               static_cast<uint32_t>(n / 2), gain);
    frame.done += static_cast<uint32_t>(n);
    position_.fetch_add(n, std::memory_order_relaxed);
    return n;
}

size_t StreamPin::copyInto(StreamFrame& frame, const uint8_t* in, size_t n, uint32_t gain) {
    copyScaled(reinterpret_cast<int16_t*>(frame.data + frame.done), reinterpret_cast<const int16_t*>(in),
               static_cast<uint32_t>(n / 2), gain);
    frame.done += static_cast<uint32_t>(n);
    position_.fetch_add(n, std::memory_order_relaxed);
    return n;
}

// Returns the number of bytes written to out. It is 0 when no frame is queued. Any bytes of out
// beyond the returned count are left untouched.
size_t StreamPin::pullRender(uint8_t* out, size_t length, uint32_t gain) {
    StreamFrame* frame = leading();
    if (!frame) return 0;
    // A used-up frame at the leading edge goes back and the next one leads.
    if (frame->done >= frame->size) {
        ejectLeading();
        frame = leading();
        if (!frame) return 0;
    }
    const size_t remaining = frame->size - frame->done;
    // A frame used up exactly here stays leading until the next call finds done >= size and ejects
    // it.
    if (remaining >= length) return copyOutOf(*frame, out, length, gain);

    // The block spans two frames: the rest of this one, then the start of the
    // next if it holds all that is missing.
    size_t moved = copyOutOf(*frame, out, remaining, gain);
    // Example: length 256 with 100 bytes left. Those 100 are copied and the frame is ejected. If
    // the next frame holds at least 156 bytes, they are copied too and 256 is returned; otherwise
    // only 100 is returned.
    ejectLeading();
    StreamFrame* next = leading();
    if (next && next->size - next->done >= length - moved) moved += copyOutOf(*next, out + moved, length - moved, gain);
    return moved;
}

size_t StreamPin::pushCapture(const uint8_t* in, size_t length, uint32_t gain) {
    StreamFrame* frame = leading();
    if (!frame) return 0;
    if (frame->done >= frame->size) {
        ejectLeading();
        frame = leading();
        if (!frame) return 0;
    }
    const size_t room = frame->size - frame->done;
    // Strictly greater: a frame that becomes exactly full takes the branch below and goes back to
    // the client at once. Example: room 256 and length 256 write 256 bytes, eject the frame, and
    // touch no next frame.
    if (room > length) return copyInto(*frame, in, length, gain);
    // This frame fills up: it goes back to the client, the next one takes
    // the rest if it has room for all of it.
    size_t written = copyInto(*frame, in, room, gain);
    ejectLeading();
    StreamFrame* next = leading();
    // written < length is false when this frame took everything, so no next frame is touched then.
    if (written < length && next && next->size - next->done >= length - written)
        written += copyInto(*next, in + written, length - written, gain);
    return written;
}

} // namespace headset::driver
