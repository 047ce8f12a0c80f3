#pragma once
// The application's answers on their way to the mixer: six-channel frames
// that LINK_WRITE appends and the mixer takes one block at a time.
//
// The exchange. The mixer takes a block of B frames every block period; the
// application answers in buffers of A frames, each written as soon as A
// frames of its input have come in (A is its own: 240 frames for our ASIO
// engine, whatever the block). What it keeps back of its input between two
// writes is a multiple of g = gcd(A, B), at most A - g, so the queue must
// hold D = A + B - g frames right after a write for every later take to
// find a whole block. D is the least latency the exchange allows.
//
// Two rules follow, both in bytes:
// - At a take, frames queued beyond D only add delay (an answer came late
//   and the next came right behind it, or the start fell that way): the
//   oldest of them are dropped, so latency returns to D within one turn of
//   the application's buffer instead of staying a block behind for good.
// - A write of m bytes is accepted while the queue stays within the
//   "usbbuf" limit table, or while no more than D waits before it (limit
//   D + m): the table alone leaves no room for A at "usbbuf" 1 and 2, and
//   the answers that come together after a late one are better trimmed at
//   the next take (the oldest go) than dropped whole (the newest go, and
//   the queue runs dry).
//
// A is our engine's host buffer (kLinkAnswerFrames), or the smallest write
// since the exchange started where that is larger: an A taken too large
// only trims less, one taken too small would trim into the sound. B is the
// largest block and g the gcd over the blocks of the last 16 to 32 takes (at
// 44.1 kHz blocks differ by a frame); so blocks of an earlier "usbbuf" level,
// still arriving from requests built before the change, are forgotten soon
// after they stop.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/ByteRing.h"

namespace headset::driver {

class LinkPlaybackQueue {
public:
    LinkPlaybackQueue(size_t capacity, size_t frameBytes, size_t answerBytes);

    // A new exchange: empty, and nothing learned about it yet.
    void restart();
    // Empties the queue and keeps what was learned.
    void clear() { ring_.clear(); }
    // The "usbbuf" limit table's value for the current rate and level. A
    // change of either also changes the block size: it is learned again.
    void setTableLimit(size_t bytes);

    // LINK_WRITE: appended whole if it fits under writeLimit(), else dropped.
    bool write(const uint8_t* data, size_t n);

    struct Take {
        bool taken = false; // a whole block was there
        size_t dropped = 0; // bytes dropped to resynchronise before the take
    };
    // Mixer side: resynchronise, then move exactly n bytes if they are there.
    Take take(uint8_t* out, size_t n);

    size_t fill() const { return ring_.fill(); }
    size_t tableLimit() const { return tableLimit_.load(std::memory_order_relaxed); }
    // D in bytes (A alone until a block was taken).
    size_t leastQueue() const;
    // What a write of m bytes may fill the queue to.
    size_t writeLimit(size_t m) const;

private:
    ByteRing ring_;
    const size_t frameBytes_;
    const size_t answerFloor_; // our engine's answer in bytes
    std::atomic<size_t> tableLimit_{0};
    void learnBlock(size_t n);

    // Learned since the exchange started (0 = not yet).
    std::atomic<size_t> answerBytes_{0};    // the smallest write
    std::atomic<size_t> blockBytes_{0};     // B: the largest recent block
    std::atomic<size_t> blockGcd_{0};       // gcd of the recent blocks
    std::atomic<bool> forgetBlocks_{false}; // set by restart and a new limit, taken by the mixer
    // Mixer side only: the current and the previous window of takes.
    static constexpr unsigned kBlockWindow = 16;
    size_t windowMax_[2] = {0, 0};
    size_t windowGcd_[2] = {0, 0};
    unsigned windowTakes_ = 0;
};

} // namespace headset::driver
