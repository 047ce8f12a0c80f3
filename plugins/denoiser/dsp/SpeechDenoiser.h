#pragma once

#include "DenoiserChannel.h"
#include "DenoiserParameters.h"
#include "FrameLayout.h"
#include "LowDelayWindowPair.h"
#include "dsp/FrequencyGainFilter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace headset::denoiser {

enum class ProcessStatus {
    ok,
    nonFiniteInputReplaced, // processed; NaN/Inf samples were taken as 0
    notPrepared,            // buffer left unchanged
    tooManyChannels,        // buffer left unchanged
    invalidArguments,       // null pointers or negative sizes; buffer left unchanged
};

// Speech de-noiser for one to two channels of float audio, processed in place.
//
// Every channel has its own estimates; the parameters are shared. The output
// is delayed by latencySamples() (8 ms). prepare() allocates; process() does
// not, takes any block size and gives the same output for any split of the
// input into blocks. Parameters may be written from another thread; they take
// effect at the next frame (4 ms).
class SpeechDenoiser {
public:
    static constexpr int kMaxChannels = 2;

    // False for a sample rate outside 8 kHz .. 192 kHz (the object then stays
    // as it was).
    bool prepare(double sampleRate);
    void reset();

    bool isPrepared() const { return prepared_; }
    int latencySamples() const { return prepared_ ? layout_.latencySamples() : 0; }
    const FrameLayout& layout() const { return layout_; }

    ProcessStatus process(float* const* channels, int numChannels, int numSamples);

    DenoiserParameters& parameters() { return parameters_; }
    const DenoiserParameters& parameters() const { return parameters_; }

    std::vector<std::uint8_t> saveState() const;
    // False for a damaged or foreign blob; nothing changes then.
    bool loadState(const void* data, std::size_t size);

private:
    DenoiserParameters parameters_;
    FrameLayout layout_;
    LowDelayWindowPair windows_;
    dsp::FrequencyGainFilter transform_;
    std::array<DenoiserChannel, kMaxChannels> channels_;
    bool prepared_ = false;
};

} // namespace headset::denoiser
