#pragma once
// The switches the pages set on the message thread and the audio thread
// reads once per use. Each is one aligned value; relaxed order is enough,
// since a change only has to show by the next block.
#include <atomic>
#include <cstdint>

namespace devicemanager {

struct AudioStageSwitches {
    // Device inputs 2-3 through the EQ component and the surround processor into outputs 2-3.
    std::atomic<bool> playbackStageEnabled{false};
    // The surround processor runs while bit 0 is set: 0 none, 1 surround, 2 plain playback stage.
    std::atomic<int32_t> surroundMode{0};
    // The de-noiser on the microphone (device input 0).
    std::atomic<bool> micDenoiseEnabled{true};
    // The EQ component in the playback stage (skipped while there is none).
    std::atomic<bool> eqEnabled{false};
};

} // namespace devicemanager
