/*
 * Runs the per-channel denoising behind one interface. prepare derives a frame layout from the
 * sample rate, then sets up the shared transform, the shared window pair and each channel. process
 * checks its arguments and then runs each channel in place, sharing the parameters, windows and
 * transform. saveState and loadState move the parameter values through DenoiserStateCodec. process
 * returns notPrepared until prepare has succeeded once.
 */
#include "SpeechDenoiser.h"

#include "DenoiserStateCodec.h"

#include <bit>

namespace headset::denoiser {

bool SpeechDenoiser::prepare(double sampleRate) {
    const auto layout = FrameLayout::forSampleRate(sampleRate);
    // An unsupported rate returns here before anything is touched, so an earlier preparation stays
    // in force.
    if (!layout)
        return false;
    prepared_ = false;
    // For a power-of-two fftSize the count of trailing zero bits is its base-2 logarithm, e.g. 512
    // gives 9.
    transform_.prepare(static_cast<uint32_t>(std::countr_zero(static_cast<unsigned>(layout->fftSize))));
    layout_ = *layout;
    windows_.build(layout_);
    // Every channel is prepared, not only those a later call will use, so process may switch
    // between one and two channels.
    for (auto& channel : channels_)
        channel.prepare(layout_);
    prepared_ = true;
    return true;
}

// Clears only the channels' running state; the parameters and layout stay as they are.
void SpeechDenoiser::reset() {
    for (auto& channel : channels_)
        channel.reset();
}

ProcessStatus SpeechDenoiser::process(float* const* channels, int numChannels, int numSamples) {
    if (!prepared_)
        return ProcessStatus::notPrepared;
    // A null channels pointer is accepted only together with zero channels.
    if (numChannels < 0 || numSamples < 0 || (numChannels > 0 && channels == nullptr))
        return ProcessStatus::invalidArguments;
    if (numChannels > kMaxChannels)
        return ProcessStatus::tooManyChannels;
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] == nullptr && numSamples > 0)
            return ProcessStatus::invalidArguments;

    int replaced = 0;
    // Each channel returns its count of replaced non-finite samples; the sum is only tested
    // against zero.
    for (int c = 0; c < numChannels; ++c)
        replaced += channels_[static_cast<size_t>(c)].process(channels[c], numSamples, parameters_, windows_, transform_);
    return replaced > 0 ? ProcessStatus::nonFiniteInputReplaced : ProcessStatus::ok;
}

std::vector<std::uint8_t> SpeechDenoiser::saveState() const {
    DenoiserStateCodec::Values values{};
    for (int i = 0; i < kParameterCount; ++i)
        values[static_cast<size_t>(i)] = parameters_.get(i);
    return DenoiserStateCodec::encode(values);
}

bool SpeechDenoiser::loadState(const void* data, std::size_t size) {
    // The parameters are written only after the whole blob has decoded, so a bad blob changes
    // nothing.
    const auto values = DenoiserStateCodec::decode(data, size);
    if (!values)
        return false;
    for (int i = 0; i < kParameterCount; ++i)
        parameters_.set(i, (*values)[static_cast<size_t>(i)]);
    return true;
}

} // namespace headset::denoiser
