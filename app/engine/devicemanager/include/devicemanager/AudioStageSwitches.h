#pragma once
// The switches the pages set on the message thread and the audio thread
// reads once per use. Each is one aligned value; relaxed order is enough,
// since a change only has to show by the next block.
#include <atomic>
#include <cstdint>

namespace headset::devicemanager {

// What the playback stage does after the EQ. Until the page's switch is
// known (at start and after the headset connects) the stage runs plain.
enum class SurroundMode : int32_t {
    Off = 0,                // no surround processor
    Surround = 1,           // the surround processor runs
    PlainPlaybackStage = 2, // no surround processor; the mode the main component sets on arrival
};

// The surround processor runs while bit 0 of the mode is set.
constexpr bool runsSurround(SurroundMode mode) { return (static_cast<int32_t>(mode) & 1) != 0; }

struct AudioStageSwitches {
    // Device inputs 2-3 through the EQ component and the surround processor into outputs 2-3.
    std::atomic<bool> playbackStageEnabled{false};
    // The surround processor runs in SurroundMode::Surround (runsSurround).
    std::atomic<SurroundMode> surroundMode{SurroundMode::Off};
    // The de-noiser on the microphone (device input 0).
    std::atomic<bool> micDenoiseEnabled{true};
    // The EQ component in the playback stage (skipped while there is none).
    std::atomic<bool> eqEnabled{false};
};

} // namespace headset::devicemanager
