#pragma once
// The one set of surround gains of the program. The 7.1 panel writes the
// output gain from the message thread while the audio thread reads every
// gain once per sample; atomics make those unlocked accesses well defined
// (relaxed order: no gain depends on another). Constant-initialised, so
// usable before any constructor has run.
#include <array>
#include <atomic>

namespace headset::surround {

constexpr int kSpeakerChannels = 8;

// Gain of each speaker channel in the fold-down (speaker order of the engine:
// front left, front right, centre, low frequency, rear left, rear right,
// side left, side right). 1.0 for the whole run.
extern std::array<std::atomic<float>, kSpeakerChannels> surroundChannelGains;
// Gain of both fold-down outputs: 1.0, 2.0 or 3.0 from the panel's type buttons.
extern std::atomic<float> surroundOutputGain;

constexpr float kDefaultChannelGain = 1.0f;
constexpr float kDefaultOutputGain = 2.0f;

// Back to the defaults (the processor's constructor does this).
void resetSurroundGains();

static_assert(std::atomic<float>::is_always_lock_free, "the audio thread must never wait for a gain");

} // namespace headset::surround
