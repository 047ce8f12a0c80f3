/*
 * Holds the state of the application's audio link: a nonzero token owns it, start and stop mark
 * streaming, and the caller's event is signalled from closeLink and signalEvent. Reads drain the
 * capture ring and writes fill the playback ring, while the mixer side empties and fills them
 * through takePlayback and appendCapture. A start clears both rings and arms a reset that the next
 * read carries out.
 */
#include "core/LinkService.h"

#include "kernel/PerformanceCounter.h"

namespace driver {

namespace {

// Keeps the low 32 bits of the performance counter.
uint32_t counterToken() { return static_cast<uint32_t>(kernel::queryPerformanceCounter()); }

// Milliseconds of audio the playback ring may hold for each "usbbuf" level.
constexpr int32_t kPlaybackLimitMs[] = {8, 10, 14, 18, 22, 26, 30, 34};

} // namespace

LinkService::LinkService(TokenSource tokenSource)
    : tokenSource_(tokenSource ? tokenSource : counterToken),
      captureRing_(protocol::kLinkRingBytes),
      playbackRing_(protocol::kLinkRingBytes) {}

bool LinkService::open(std::shared_ptr<kernel::SignalTarget> event, OpenResult& out) {
    std::shared_ptr<kernel::SignalTarget> previous;
    {
        kernel::SpinLockGuard guard(lock_);
        if (token_ != 0) return false;
        uint32_t token = tokenSource_();
        // The counter's low word can be 0, which means "no link": step past it.
        if (token == 0) token = 1;
        token_ = token;
        open_ = true;
        running_ = false;
        previous.swap(event_);
        event_ = std::move(event);
        // The rate and buffer size are copied under the same lock as the token, so the caller gets
        // one consistent set.
        out = OpenResult{token_, rate_, asioBuffer_};
    }
    return true;
}

bool LinkService::tokenMatches(uint32_t token) const {
    kernel::SpinLockGuard guard(lock_);
    // A closed link has token 0, so no token matches it.
    return token != 0 && token == token_;
}

void LinkService::closeLink() {
    std::shared_ptr<kernel::SignalTarget> released;
    {
        kernel::SpinLockGuard guard(lock_);
        if (token_ == 0) return;
        token_ = 0;
        open_ = false;
        running_ = false;
        if (event_) {
            event_->signal();
            released.swap(event_);
        }
    }
    // The reference is dropped outside the lock: the last release may close
    // the caller's event object.
}

void LinkService::start() {
    // The rings are cleared before the link lock is taken, since no two locks are held at once.
    captureRing_.clear();
    playbackRing_.clear();
    kernel::SpinLockGuard guard(lock_);
    running_ = true;
    // The next read clears the rings again, dropping whatever the mixer appended between this
    // start and that read.
    resetPending_ = true;
    // The release pairs with the acquire in starts().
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
        reset = resetPending_;
        resetPending_ = false;
    }
    if (reset) {
        captureRing_.clear();
        playbackRing_.clear();
    }
    return captureRing_.takeUpTo(out, max);
}

// With the default level 0 the limit is 0, so every non-empty write is dropped until
// setUsbBufferLevel sets a level from 1 to 8.
bool LinkService::write(const uint8_t* data, size_t n) { return playbackRing_.appendWithin(data, n, playbackLimit()); }

void LinkService::signalEvent() {
    kernel::SpinLockGuard guard(lock_);
    if (event_) event_->signal();
}

int32_t LinkService::rate() const {
    kernel::SpinLockGuard guard(lock_);
    return rate_;
}

void LinkService::setRate(int32_t rate) {
    kernel::SpinLockGuard guard(lock_);
    rate_ = rate;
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
    kernel::SpinLockGuard guard(lock_);
    usbBufferLevel_ = level;
}

size_t LinkService::playbackLimit() const {
    int32_t rate, level;
    {
        kernel::SpinLockGuard guard(lock_);
        rate = rate_;
        level = usbBufferLevel_;
    }
    return playbackLimitFor(rate, level);
}

size_t LinkService::playbackLimitFor(int32_t rate, int32_t level) {
    if (level < 1 || level > 8 || rate <= 0) return 0;
    // The product is formed in size_t before the divide. Example: rate 48000 and level 4 give k =
    // 18, and 6 * 48000 * 18 / 1000 = 5184 bytes.
    return static_cast<size_t>(6) * static_cast<size_t>(rate) * static_cast<size_t>(kPlaybackLimitMs[level - 1]) / 1000;
}

} // namespace driver
