/*
 * Queues the link application's playback bytes in a ring and keeps the ring near the least depth
 * that covers the gap between the application's answers and the mixer's takes. Writers teach it
 * the smallest nonempty answer size. The taker teaches it block sizes over two rolling windows,
 * and leastQueue combines both. take first has the ring discard what lies beyond that depth, in
 * frameBytes units, and only then takes.
 */
#include "core/LinkPlaybackQueue.h"

#include <algorithm>
#include <numeric>

namespace headset::driver {

namespace {

// Lowers (or first sets) a learned value that 0 marks as unknown.
void learnSmallest(std::atomic<size_t>& value, size_t candidate) {
    const size_t now = value.load(std::memory_order_relaxed);
    if (now == 0 || candidate < now) value.store(candidate, std::memory_order_relaxed);
}

} // namespace

LinkPlaybackQueue::LinkPlaybackQueue(size_t capacity, size_t frameBytes, size_t answerBytes)
    : ring_(capacity), frameBytes_(frameBytes), answerFloor_(answerBytes) {}

void LinkPlaybackQueue::restart() {
    ring_.clear();
    answerBytes_.store(0, std::memory_order_relaxed);
    blockBytes_.store(0, std::memory_order_relaxed);
    blockGcd_.store(0, std::memory_order_relaxed);
    forgetBlocks_.store(true, std::memory_order_release);
}

void LinkPlaybackQueue::setTableLimit(size_t bytes) {
    tableLimit_.store(bytes, std::memory_order_relaxed);
    blockBytes_.store(0, std::memory_order_relaxed);
    blockGcd_.store(0, std::memory_order_relaxed);
    forgetBlocks_.store(true, std::memory_order_release);
}

void LinkPlaybackQueue::learnBlock(size_t n) {
    // restart and setTableLimit only raise forgetBlocks_. The windows themselves are reset here,
    // on the taking side that owns them.
    if (forgetBlocks_.exchange(false, std::memory_order_acquire)) {
        windowMax_[0] = windowMax_[1] = windowGcd_[0] = windowGcd_[1] = 0;
        windowTakes_ = 0;
    }
    windowMax_[1] = std::max(windowMax_[1], n);
    windowGcd_[1] = std::gcd(windowGcd_[1], n);
    blockBytes_.store(std::max(windowMax_[0], windowMax_[1]), std::memory_order_relaxed);
    blockGcd_.store(std::gcd(windowGcd_[0], windowGcd_[1]), std::memory_order_relaxed);
    // Every kBlockWindow takes, the current window becomes the previous one, so max and gcd cover
    // at most the last two windows. Example: takes of 1152 and 768 bytes give max 1152 and gcd
    // 384.
    if (++windowTakes_ == kBlockWindow) {
        windowMax_[0] = windowMax_[1];
        windowGcd_[0] = windowGcd_[1];
        windowMax_[1] = windowGcd_[1] = 0;
        windowTakes_ = 0;
    }
}

size_t LinkPlaybackQueue::leastQueue() const {
    const size_t a = std::max(answerFloor_, answerBytes_.load(std::memory_order_relaxed));
    const size_t b = blockBytes_.load(std::memory_order_relaxed);
    if (b == 0) return a; // no block taken yet: at least one whole answer
    // Example: a = 1152, b = 1152 and block gcd 384 give 1152 + 1152 - gcd(1152, 384) = 1920
    // bytes. A block gcd of 0 makes gcd(a, 0) = a, which leaves just b.
    return a + b - std::gcd(a, blockGcd_.load(std::memory_order_relaxed));
}

// A table limit of 0 leaves leastQueue plus the size of this write as the bound.
size_t LinkPlaybackQueue::writeLimit(size_t m) const { return std::max(tableLimit(), leastQueue() + m); }

bool LinkPlaybackQueue::write(const uint8_t* data, size_t n) {
    if (n > 0) learnSmallest(answerBytes_, n);
    return ring_.appendWithin(data, n, writeLimit(n));
}

LinkPlaybackQueue::Take LinkPlaybackQueue::take(uint8_t* out, size_t n) {
    Take result;
    learnBlock(n);
    result.dropped = ring_.discardBeyond(leastQueue(), frameBytes_);
    result.taken = ring_.take(out, n);
    return result;
}

} // namespace headset::driver
