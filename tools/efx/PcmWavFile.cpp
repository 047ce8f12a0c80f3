/*
 * Reads the first channel of a WAV file into floats and writes float buffers back as integer PCM,
 * both in chunks of kChunk samples. Integer samples go through the pcm conversion at a 32-bit
 * width, since the reader delivers and the writer takes integers left-justified in 32 bits. Float
 * files are read directly. Writing goes to a hidden temporary file that replaces the target only
 * after the writer is closed.
 */
#include "PcmWavFile.h"

#include "dsp/PcmSample.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace headset::efx {

namespace pcm = headset::dsp::pcm;

namespace {
// Samples per read or write; it bounds the scratch buffers whatever the file's length.
constexpr int kChunk = 4096;
}

juce::String PcmWavFile::readFirstChannel(const juce::File& file, juce::AudioBuffer<float>& samples,
                                          double& sampleRate, int& bitsPerSample) {
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        file.existsAsFile() ? wav.createReaderFor(file.createInputStream().release(), true) : nullptr);
    if (reader == nullptr)
        return file.getFullPathName() + ": not a readable WAV file";
    // The product is computed in 64 bits; at 48000 Hz the limit is 172,800,000 samples, and the
    // int cast below relies on it.
    if (reader->lengthInSamples > juce::int64(reader->sampleRate) * 3600 || reader->lengthInSamples <= 0)
        return file.getFullPathName() + ": empty, or longer than an hour";
    const int length = int(reader->lengthInSamples);
    samples.setSize(1, length);
    sampleRate = reader->sampleRate;
    bitsPerSample = int(reader->bitsPerSample);
    if (reader->usesFloatingPointData) {
        // Only the reader's left channel is read, into channel 0.
        if (!reader->read(&samples, 0, length, 0, true, false))
            return file.getFullPathName() + ": cannot read the samples";
        return {};
    }
    // Integer samples arrive left-justified in 32 bits: the same value at
    // full scale 2^31 as at 2^(bits-1) in their own width.
    std::vector<int> words(kChunk);
    for (int start = 0; start < length; start += kChunk) {
        const int n = juce::jmin(kChunk, length - start);
        int* destination[] = {words.data()};
        // One destination channel, and leftover channels are not filled, so only the first channel
        // is read.
        if (!reader->read(destination, 1, start, n, false))
            return file.getFullPathName() + ": cannot read the samples";
        auto* out = samples.getWritePointer(0, start);
        for (int i = 0; i < n; ++i)
            out[i] = pcm::toFloat(words[size_t(i)], 32);
    }
    return {};
}

juce::String PcmWavFile::write(const juce::File& target, const juce::AudioBuffer<float>& samples, double sampleRate,
                               int bitsPerSample) {
    // Widths round up to a supported one: 8 gives 16, 20 gives 24, anything above 24 gives 32.
    const int bits = bitsPerSample <= 16 ? 16 : bitsPerSample <= 24 ? 24
                                                                    : 32;
    const int channels = samples.getNumChannels();
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            temporary.getFile().createOutputStream().release(), sampleRate, unsigned(channels), bits, {}, 0));
        if (writer == nullptr)
            return target.getFullPathName() + ": cannot write";
        // The writer takes integers left-justified in 32 bits.
        std::vector<std::vector<int>> words(static_cast<size_t>(channels), std::vector<int>(kChunk));
        // The extra entry stays null, ending the channel list the writer reads.
        std::vector<const int*> pointers(size_t(channels) + 1, nullptr);
        for (int start = 0; start < samples.getNumSamples(); start += kChunk) {
            const int n = juce::jmin(kChunk, samples.getNumSamples() - start);
            for (int c = 0; c < channels; ++c) {
                const auto* in = samples.getReadPointer(c, start);
                for (int i = 0; i < n; ++i)
                    words[size_t(c)][size_t(i)] = int(uint32_t(pcm::fromFloat(in[i], bits)) << (32 - bits));
                pointers[size_t(c)] = words[size_t(c)].data();
            }
            if (!writer->write(pointers.data(), n))
                return target.getFullPathName() + ": cannot write";
        }
    }
    // The writer was destroyed at the end of the block above, finishing the file before it
    // replaces the target.
    if (!temporary.overwriteTargetFileWithTemporary())
        return target.getFullPathName() + ": cannot replace the file";
    return {};
}

} // namespace headset::efx
