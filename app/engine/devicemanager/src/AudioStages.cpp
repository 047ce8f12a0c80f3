/*
 * Runs the microphone and playback stages in buffers made at construction and grown by `reserve`.
 * Each device start calls `reserve` and `prepare` before any block. Each block then calls
 * `reserveGraphInput`, `runMicStage` and, when callbacks exist, `runPlaybackStage`. The switches
 * are read once per use with relaxed loads.
 */
#include "devicemanager/AudioStages.h"

#include <algorithm>

namespace headset::devicemanager {

AudioStages::AudioStages(const AudioStageSwitches& s, juce::AudioProcessor& denoiser, juce::AudioProcessor& surround,
                         components::ComponentPlugins& c)
    : switches(s), micDenoiser(denoiser), surroundProcessor(surround), components(c) {
    // A fresh buffer's samples are not zeroed, so clearing them keeps the first blocks and the
    // unused graph channels silent.
    graphInputBuffer.clear();
    micBuffer.clear();
    playbackBuffer.clear();
}

void AudioStages::reserveGraphInput(int numIn, int numSamples) {
    // Neither dimension ever shrinks. Example: a buffer of 4x512 with numIn 6 and numSamples 256
    // becomes 6x512.
    const int channels = std::max({kGraphInputChannels, numIn, graphInputBuffer.getNumChannels()});
    const int samples = std::max(numSamples, graphInputBuffer.getNumSamples());
    // Resizes only on change, keeping the contents and clearing any new space.
    if (channels != graphInputBuffer.getNumChannels() || samples != graphInputBuffer.getNumSamples())
        graphInputBuffer.setSize(channels, samples, true, true, true);
}

void AudioStages::reserve(int numIn, int numSamples) {
    reserveGraphInput(numIn, numSamples);
    // Contents need not survive: the stages copy into these at every block.
    if (numSamples > micBuffer.getNumSamples()) micBuffer.setSize(1, numSamples, false, true, true);
    if (numSamples > playbackBuffer.getNumSamples()) playbackBuffer.setSize(2, numSamples, false, true, true);
}

void AudioStages::runMicStage(const float* const* deviceInputs, int numIn, int numOut, int numSamples) noexcept {
    // Channel 0 is read only after the channel count check has passed.
    if (!hasStageChannels(numIn, numOut) || !deviceInputs[0]) {
        // No microphone this block: the callbacks hear silence, not the last block again.
        graphInputBuffer.clear(0, 0, numSamples);
        return;
    }
    // When a reserve has already covered the block, this only shortens the buffer's length.
    // Example: 256 samples after reserving 512 allocates nothing.
    micBuffer.setSize(1, numSamples, false, false, true);
    micBuffer.copyFrom(0, 0, deviceInputs[0], numSamples);
    if (switches.micDenoiseEnabled.load(std::memory_order_relaxed)) {
        // The MIDI buffer is emptied before each processor, in case the previous one left events
        // in it.
        emptyMidi.clear();
        micDenoiser.processBlock(micBuffer, emptyMidi);
    }
    // Only graph channel 0 is written; the other channels keep the silence from the constructor or
    // the resize.
    graphInputBuffer.copyFrom(0, 0, micBuffer, 0, 0, numSamples);
}

void AudioStages::runPlaybackStage(const float* const* deviceInputs, int numIn, float* const* deviceOutputs,
                                   int numOut, int numSamples) noexcept {
    // When the stage is off, outputs 2-3 keep what the callbacks wrote.
    if (!switches.playbackStageEnabled.load(std::memory_order_relaxed) || !hasStageChannels(numIn, numOut)) return;
    playbackBuffer.setSize(2, numSamples, false, false, true);
    for (int ch = 0; ch < 2; ++ch) {
        if (const float* source = deviceInputs[2 + ch])
            playbackBuffer.copyFrom(ch, 0, source, numSamples);
        else
            playbackBuffer.clear(ch, 0, numSamples);
    }
    if (switches.eqEnabled.load(std::memory_order_relaxed))
        if (auto eq = components.use(components::ComponentSlot::eq)) {
            emptyMidi.clear();
            eq->processBlock(playbackBuffer, emptyMidi);
        }
    if (runsSurround(switches.surroundMode.load(std::memory_order_relaxed))) {
        emptyMidi.clear();
        surroundProcessor.processBlock(playbackBuffer, emptyMidi);
    }
    // The result overwrites the callbacks' outputs 2-3 rather than being added to them; null
    // output channels are skipped.
    for (int ch = 0; ch < 2; ++ch)
        if (float* destination = deviceOutputs[2 + ch])
            juce::FloatVectorOperations::copy(destination, playbackBuffer.getReadPointer(ch), numSamples);
}

void AudioStages::prepare(double sampleRate) {
    components.prepareEqComponent(sampleRate);
    // Prepared for 512 samples whatever the device's block is.
    surroundProcessor.prepareToPlay(sampleRate, kPreparedBlockSize);
    micDenoiser.prepareToPlay(sampleRate, kPreparedBlockSize);
}

} // namespace headset::devicemanager
