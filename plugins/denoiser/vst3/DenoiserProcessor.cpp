#include "DenoiserProcessor.h"

#include "DenoiserHostParameter.h"

namespace headset::denoiser {

DenoiserProcessor::DenoiserProcessor() {
    for (int i = 0; i < kParameterCount; ++i)
        addParameter(new DenoiserHostParameter(denoiser_.parameters(), i)); // owned by the processor
    // The de-noiser bypasses itself: the delayed input, its estimates kept warm.
    setBypassParameter(*getParameters()[kBypass]);
}

void DenoiserProcessor::prepareToPlay(double sampleRate, int) {
    // An unsupported rate leaves the de-noiser unprepared: audio then passes
    // through unchanged and no latency is reported.
    active_ = denoiser_.prepare(sampleRate);
    setLatencySamples(active_ ? denoiser_.latencySamples() : 0);
}

void DenoiserProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (!active_)
        return;
    juce::ScopedNoDenormals noDenormals;
    denoiser_.process(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void DenoiserProcessor::getStateInformation(juce::MemoryBlock& destData) {
    const auto bytes = denoiser_.saveState();
    destData.replaceAll(bytes.data(), bytes.size());
}

void DenoiserProcessor::setStateInformation(const void* data, int sizeInBytes) {
    if (sizeInBytes < 0 || !denoiser_.loadState(data, static_cast<std::size_t>(sizeInBytes)))
        return;
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners(parameter->getValue());
}

} // namespace headset::denoiser

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() {
    return new headset::denoiser::DenoiserProcessor();
}
