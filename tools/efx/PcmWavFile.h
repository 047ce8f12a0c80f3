#pragma once
// WAV files in and out of efx with the product's one conversion between
// integer samples and floats (dsp/PcmSample.h): a 16-bit or 24-bit
// recording played through a plain effect comes back bit-exact.
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace headset::efx {

struct PcmWavFile {
    // The first channel (the microphone) of a WAV file of at most an hour.
    // Empty text on success, else the reason.
    static juce::String readFirstChannel(const juce::File& file, juce::AudioBuffer<float>& samples, double& sampleRate,
                                         int& bitsPerSample);
    // Every channel of `samples` as integers of `bitsPerSample` (16, 24 or
    // 32); `target` is replaced only when written completely.
    static juce::String write(const juce::File& target, const juce::AudioBuffer<float>& samples, double sampleRate,
                              int bitsPerSample);
};

} // namespace headset::efx
