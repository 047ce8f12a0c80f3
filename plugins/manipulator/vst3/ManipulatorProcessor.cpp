/*
 * Wraps a VoiceChanger in a JUCE AudioProcessor: one float host parameter per ParameterTable entry
 * plus a bypass parameter, factory presets as programs, and the codec's blob as the plugin state.
 * Host parameter changes flow into the changer through parameterValueChanged(). After a preset or
 * state load, mirrorParameters() pushes the changer's values back to the host while mirroring_
 * mutes that listener. processBlock() resets the changer when the host's timeline jumps and
 * forwards the bypass state.
 */
#include "ManipulatorProcessor.h"

#include "ParameterTable.h"
#include "PresetTable.h"

#include <cmath>

namespace headset::manipulator {

namespace {

const ParameterInfo& infoAt(int index) {
    return ParameterTable::all()[static_cast<std::size_t>(index)];
}

// The range keeps the table's bounds but hands normalised mapping and snapping to the table entry,
// so host positions map exactly as ParameterInfo defines them.
juce::NormalisableRange<float> rangeOf(const ParameterInfo& info) {
    const ParameterInfo* p = &info; // table entries live for the whole program
    return juce::NormalisableRange<float>(
        info.minimum, info.maximum,
        [p](float, float, float normalised) { return p->fromNormalised(normalised); },
        [p](float, float, float value) { return p->toNormalised(value); },
        [p](float, float, float value) { return p->clamp(value); });
}

// A value as a person reads it: whole hertz from 100 up, a tenth from 10,
// hundredths below (the range has no step, so the framework would print
// seven decimals).
juce::String valueText(float value, int maximumLength) {
    const float size = std::abs(value);
    // For example, 440 prints as 440, 12.34 as 12.3 and -0.456 as -0.46; negative values pick
    // their decimals by magnitude.
    const int decimals = size >= 100.0f ? 0 : size >= 10.0f ? 1
                                                            : 2;
    auto text = juce::String(value, decimals);
    return maximumLength > 0 ? text.substring(0, maximumLength) : text;
}

} // namespace

ManipulatorProcessor::ManipulatorProcessor() {
    for (int i = 0; i < ParameterTable::count(); ++i) {
        const ParameterInfo& info = infoAt(i);
        auto parameter = std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{juce::String(info.id.data(), info.id.size()), 1},
            juce::String(info.name.data(), info.name.size()), rangeOf(info), info.defaultValue,
            juce::AudioParameterFloatAttributes()
                .withLabel(juce::String(info.unit.data(), info.unit.size()))
                .withStringFromValueFunction(valueText));
        parameter->addListener(this);
        addParameter(parameter.release());
    }
    addBypassParameter();
}

ManipulatorProcessor::~ManipulatorProcessor() {
    for (auto* parameter : getParameters()) parameter->removeListener(this);
}

void ManipulatorProcessor::prepareToPlay(double sampleRate, int) {
    // A refused sample rate is not reported here; the changer then stays unprepared, passes audio
    // through and reports zero latency.
    changer_.prepare(sampleRate);
    setLatencySamples(changer_.latencySamples());
}

void ManipulatorProcessor::reset() {
    changer_.reset();
}

bool ManipulatorProcessor::resumesAfterPause(int numSamples) {
    auto* head = getPlayHead();
    // Without a playhead or a sample time, nothing is recorded and no reset is asked for.
    if (head == nullptr) return false;
    const auto position = head->getPosition();
    if (!position.hasValue() || !position->getTimeInSamples().hasValue()) return false;
    const juce::int64 start = *position->getTimeInSamples();
    // A clock standing at the last block's start is no clock at all.
    const bool resumes = heardClock_ && start != lastBlockEnd_ && start != lastBlockStart_;
    heardClock_ = true;
    lastBlockStart_ = start;
    lastBlockEnd_ = start + numSamples;
    return resumes;
}

void ManipulatorProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (resumesAfterPause(buffer.getNumSamples())) changer_.reset();
    changer_.setBypassed(isBypassed());
    changer_.process(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void ManipulatorProcessor::parameterValueChanged(int parameterIndex, float newValue) {
    // While mirrorParameters() writes the host parameters, their callbacks are ignored, so the
    // values do not come back through the normalised round trip.
    if (mirroring_.load(std::memory_order_relaxed) || parameterIndex < 0 || parameterIndex >= ParameterTable::count())
        return;
    changer_.setParameter(parameterIndex, infoAt(parameterIndex).fromNormalised(newValue));
}

void ManipulatorProcessor::mirrorParameters() {
    mirroring_.store(true, std::memory_order_relaxed);
    const auto& parameters = getParameters();
    // Only the table's parameters are written; the bypass parameter added after them is left
    // alone.
    for (int i = 0; i < ParameterTable::count() && i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost(infoAt(i).toNormalised(changer_.parameter(i)));
    mirroring_.store(false, std::memory_order_relaxed);
}

int ManipulatorProcessor::getNumPrograms() {
    return PresetTable::count();
}

int ManipulatorProcessor::getCurrentProgram() {
    // Any negative index from indexOf() is reported as program 0.
    return juce::jmax(0, PresetTable::indexOf(changer_.presetName()));
}

void ManipulatorProcessor::setCurrentProgram(int index) {
    if (changer_.applyPreset(index)) mirrorParameters();
}

const juce::String ManipulatorProcessor::getProgramName(int index) {
    if (index < 0 || index >= PresetTable::count()) return {};
    const auto name = PresetTable::all()[static_cast<std::size_t>(index)].name;
    return juce::String(name.data(), name.size());
}

void ManipulatorProcessor::getStateInformation(juce::MemoryBlock& destData) {
    const auto blob = changer_.getState();
    destData.replaceAll(blob.data(), blob.size());
}

void ManipulatorProcessor::setStateInformation(const void* data, int sizeInBytes) {
    restoreState(data, sizeInBytes);
}

juce::String ManipulatorProcessor::restoreState(const void* data, int sizeInBytes) {
    // Null or empty data is refused before a span is built from it; setStateInformation() discards
    // the returned reason.
    if (data == nullptr || sizeInBytes <= 0) return "empty voice state";
    const std::string error = changer_.setState(
        std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(sizeInBytes)));
    if (!error.empty()) return juce::String(error);
    // Only a successful load is mirrored to the host parameters.
    mirrorParameters();
    return {};
}

} // namespace headset::manipulator

// JUCE's plugin entry point; the wrapper takes ownership of the new processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() {
    return new headset::manipulator::ManipulatorProcessor();
}
