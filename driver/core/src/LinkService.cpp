/*
 * Holds the state of one link, for one application at a time: a nonzero token, open and running
 * flags, an optional event to signal, the link rate and ASIO buffer size, a capture ring and a
 * playback queue. open hands out the token that later requests must match, and start and stop
 * toggle running while the link is open. Either close clears the token and signals the event.
 * Changes to the rate or the usbbuf level recompute the playback queue's table limit. Flags and
 * settings are guarded by lock_, while the rings are cleared outside it.
 */
#include "core/LinkService.h"

#include <iterator>

#include "core/UsbBufferLevel.h"
#include "kernel/PerformanceCounter.h"

namespace headset::driver {

namespace {

// Only the counter's low 32 bits are kept.
uint32_t counterToken() { return static_cast<uint32_t>(kernel::queryPerformanceCounter()); }

// The playback limit's factor k for each "usbbuf" level (L = 6 * rate * k /
// 1000 bytes: k half-milliseconds of six-channel frames).
constexpr int32_t kPlaybackLimitK[] = {8, 10, 14, 18, 22, 26, 30, 34};
// The index is level - kUsbBufferMin, so each valid level has exactly one factor.
static_assert(std::size(kPlaybackLimitK) == kUsbBufferMax - kUsbBufferMin + 1, "one factor per usbbuf level");

} // namespace

// A null token source falls back to the performance counter.
LinkService::LinkService(TokenSource tokenSource)
    : tokenSource_(tokenSource ? tokenSource : counterToken),
      captureRing_(protocol::kLinkRingBytes),
      playback_(protocol::kLinkRingBytes, protocol::kFrameBytes, protocol::kLinkAnswerFrames * protocol::kFrameBytes) {}

bool LinkService::open(std::shared_ptr<kernel::SignalTarget> event, OpenResult& out) {
    std::shared_ptr<kernel::SignalTarget> previous;
    {
        kernel::SpinLockGuard guard(lock_);
        // Only one link may exist at a time: a second open fails until the first closes.
        if (token_ != 0) return false;
        uint32_t token = tokenSource_();
        // The counter's low word can be 0, which means "no link": step past it.
        if (token == 0) token = 1;
        token_ = token;
        open_ = true;
        running_ = false;
        // Any earlier event reference moves into previous and is released only after the lock is
        // dropped.
        previous.swap(event_);
        event_ = std::move(event);
        out = OpenResult{token_, rate_, asioBuffer_};
    }
    return true;
}

bool LinkService::tokenMatches(uint32_t token) const {
    kernel::SpinLockGuard guard(lock_);
    return token != 0 && token == token_;
}

void LinkService::closeLocked(std::shared_ptr<kernel::SignalTarget>& released) {
    token_ = 0;
    open_ = false;
    running_ = false;
    if (event_) {
        // The event is signalled before its reference is handed out, so a waiter on it sees the
        // close.
        event_->signal();
        released.swap(event_);
    }
}

// In both closes the event's reference is dropped outside the lock: the last
// release may close the caller's event object.
void LinkService::closeLink() {
    std::shared_ptr<kernel::SignalTarget> released;
    kernel::SpinLockGuard guard(lock_);
    if (token_ != 0) closeLocked(released);
}

void LinkService::closeLinkHeldBy(uint32_t token) {
    std::shared_ptr<kernel::SignalTarget> released;
    kernel::SpinLockGuard guard(lock_);
    if (token != 0 && token == token_) closeLocked(released);
}

void LinkService::start() {
    captureRing_.clear();
    playback_.restart();
    kernel::SpinLockGuard guard(lock_);
    running_ = true;
    resetPending_ = true;
    // The mixer compares starts_ with the value it last saw, to tell a new exchange from the old
    // one even when stop and start both fall between two blocks.
    starts_.fetch_add(1, std::memory_order_release);
}

void LinkService::stop() {
    kernel::SpinLockGuard guard(lock_);
    running_ = false;
}

LinkService::State LinkService::state() const {
    kernel::SpinLockGuard guard(lock_);
    if (!open_) return State::Closed;
    return running_ ? State::Running : State::Open;
}

bool LinkService::isRunning() const {
    kernel::SpinLockGuard guard(lock_);
    return open_ && running_;
}

size_t LinkService::read(uint8_t* out, size_t max) {
    bool reset;
    {
        kernel::SpinLockGuard guard(lock_);
        // The reset is consumed once. The first read after a start clears both rings again, so
        // data queued between the start and that read are discarded.
        reset = resetPending_;
        resetPending_ = false;
    }
    if (reset) {
        captureRing_.clear();
        playback_.clear();
    }
    return captureRing_.takeUpTo(out, max);
}

void LinkService::signalEvent() {
    kernel::SpinLockGuard guard(lock_);
    if (event_) event_->signal();
}

int32_t LinkService::rate() const {
    kernel::SpinLockGuard guard(lock_);
    return rate_;
}

void LinkService::setRate(int32_t rate) {
    {
        kernel::SpinLockGuard guard(lock_);
        rate_ = rate;
    }
    // The limit is recomputed after the lock is released; updatePlaybackLimit takes the lock again
    // to read a matching rate and level.
    updatePlaybackLimit();
}

int32_t LinkService::asioBuffer() const {
    kernel::SpinLockGuard guard(lock_);
    return asioBuffer_;
}

void LinkService::setAsioBuffer(int32_t frames) {
    kernel::SpinLockGuard guard(lock_);
    asioBuffer_ = frames;
}

void LinkService::setUsbBufferLevel(int32_t level) {
    {
        kernel::SpinLockGuard guard(lock_);
        usbBufferLevel_ = level;
    }
    updatePlaybackLimit();
}

void LinkService::updatePlaybackLimit() {
    int32_t rate, level;
    {
        kernel::SpinLockGuard guard(lock_);
        rate = rate_;
        level = usbBufferLevel_;
    }
    playback_.setTableLimit(playbackLimitFor(rate, level));
}

size_t LinkService::playbackLimitFor(int32_t rate, int32_t level) {
    // An invalid level or a rate that is not positive gives 0, so writes are bounded only by
    // leastQueue plus the write. Example: rate 48000 at the lowest level (k = 8) gives 6 * 48000 *
    // 8 / 1000 = 2304 bytes.
    if (!isValidUsbBuffer(level) || rate <= 0) return 0;
    return static_cast<size_t>(6) * static_cast<size_t>(rate) *
           static_cast<size_t>(kPlaybackLimitK[level - kUsbBufferMin]) / 1000;
}

} // namespace headset::driver
