/*
 * Puts the fifteen-band graphic equaliser behind host parameters. The constructor registers one
 * float parameter per band in dB and then the bypass. Before each block, and before prepare,
 * pushChangedBandsToEq hands the equaliser only the gains that changed, using 0 dB for every band
 * while bypassed. Saved state holds the normalised band values in the EqState format, and a
 * refused state leaves the parameters as they were.
 */
#include "Eq2Processor.h"

#include "EqState.h"

namespace headset::eq2 {

namespace {

// Names are listed in band-index order and become the parameters' display names.
const char* const kBandNames[eq2::kNumBands] = {
    "40 Hz", "63 Hz", "100 Hz", "160 Hz", "250 Hz", "400 Hz", "630 Hz", "1 kHz",
    "1.6 kHz", "2.5 kHz", "4 kHz", "6.3 kHz", "10 kHz", "14 kHz", "16 kHz"};

} // namespace

Eq2Processor::Eq2Processor() {
    // A linear range of -24..+24 dB makes the host's normalised value
    // (gain + 24) / 48, the mapping the application's equaliser panel uses.
    for (std::size_t b = 0; b < eq2::kNumBands; ++b) {
        // IDs run from band0 to band14 with version 1. Each band defaults to 0 dB.
        auto param = std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{"band" + juce::String(static_cast<int>(b)), 1}, kBandNames[b],
            juce::NormalisableRange<float>(static_cast<float>(eq2::kMinGainDb), static_cast<float>(eq2::kMaxGainDb)),
            0.0f, juce::AudioParameterFloatAttributes().withLabel("dB"));
        // The raw pointer is kept before ownership passes to the processor through addParameter.
        bands[b] = param.get();
        addParameter(param.release());
    }
    // The bypass is added after all bands.
    addBypassParameter();
}

void Eq2Processor::pushChangedBandsToEq() {
    const bool bypassed = isBypassed();
    for (std::size_t b = 0; b < eq2::kNumBands; ++b) {
        const float db = bypassed ? 0.0f : bands[b]->get();
        // Exact comparison is used because db is either the parameter's stored value or literal 0.
        // Since pushedDb starts at 0, bands still at 0 dB are never pushed at first.
        if (db != pushedDb[b]) {
            pushedDb[b] = db;
            eq.setBandGainDb(b, db);
        }
    }
}

void Eq2Processor::prepareToPlay(double sampleRate, int) {
    pushChangedBandsToEq();
    eq.prepare(sampleRate);
}

void Eq2Processor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    juce::ScopedNoDenormals noDenormals;
    pushChangedBandsToEq();
    eq.process(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void Eq2Processor::getStateInformation(juce::MemoryBlock& destData) {
    eq2::EqState::Values values{};
    for (std::size_t b = 0; b < eq2::kNumBands; ++b)
        values[b] = static_cast<juce::AudioProcessorParameter*>(bands[b])->getValue();
    const auto bytes = eq2::EqState::encode(values);
    destData.replaceAll(bytes.data(), bytes.size());
}

void Eq2Processor::setStateInformation(const void* data, int sizeInBytes) {
    restoreState(data, sizeInBytes);
}

juce::String Eq2Processor::restoreState(const void* data, int sizeInBytes) {
    eq2::EqState::Values values{};
    // A negative size is passed as 0, which decode refuses as the wrong size.
    const auto error = eq2::EqState::decode(data, sizeInBytes < 0 ? 0 : static_cast<std::size_t>(sizeInBytes), values);
    if (error != eq2::EqState::Error::none)
        return eq2::EqState::describe(error);
    for (std::size_t b = 0; b < eq2::kNumBands; ++b)
        bands[b]->setValueNotifyingHost(values[b]);
    return {};
}

} // namespace headset::eq2

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() {
    return new headset::eq2::Eq2Processor();
}
