/*
 * Implements one hosted parameter as an atomic normalised value plus two atomic flags, one for the
 * processor and one for the controller. setValue stores the clamped value, raises both flags and
 * tells the owner. reportedByPlugin raises only the processor flag, so an edit made in the
 * controller is not sent back to it. The take methods clear a flag and read the value, pairing
 * with the writers' release stores. Name, units, step count and text conversion all come from the
 * controller's ParameterInfo and its string calls.
 */
#include "Vst3ComponentParameter.h"

namespace headset::components {

namespace {

// Converts a null-terminated UTF-16 String128 from the SDK into a juce::String.
juce::String fromString128(const Steinberg::Vst::String128 text) {
    return juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text)));
}

} // namespace

Vst3ComponentParameter::Vst3ComponentParameter(Owner& o, Steinberg::Vst::IEditController& c,
                                               const Steinberg::Vst::ParameterInfo& i)
    : owner(o), controller(c), info(i) {
    // Starts from the controller's current value with no flag raised, so nothing is sent to either
    // side until a write or report.
    value.store(static_cast<float>(controller.getParamNormalized(info.id)));
}

void Vst3ComponentParameter::setValue(float newValue) {
    // The value before the flags: whoever takes a flag finds this value or a
    // later one.
    value.store(juce::jlimit(0.0f, 1.0f, newValue), std::memory_order_relaxed);
    // The release store on each flag pairs with the acquire exchange in the take methods, so a
    // taker that sees the flag also sees this value.
    forProcessor.store(true, std::memory_order_release);
    forController.store(true, std::memory_order_release);
    owner.parameterWritten(*this);
}

void Vst3ComponentParameter::reportedByPlugin(float newValue) {
    // Clamped like setValue, so 1.3 is stored as 1.0. It makes no controller flag and no owner
    // call because the value came from the controller.
    value.store(juce::jlimit(0.0f, 1.0f, newValue), std::memory_order_relaxed);
    forProcessor.store(true, std::memory_order_release);
}

bool Vst3ComponentParameter::takeProcessorChange(float& newValue) {
    // Testing and clearing happen in one step, so a write landing just after raises the flag again
    // and is taken next time rather than lost.
    if (!forProcessor.exchange(false, std::memory_order_acquire))
        return false;
    newValue = value.load(std::memory_order_relaxed);
    return true;
}

bool Vst3ComponentParameter::takeControllerChange(float& newValue) {
    if (!forController.exchange(false, std::memory_order_acquire))
        return false;
    newValue = value.load(std::memory_order_relaxed);
    return true;
}

void Vst3ComponentParameter::reloadFromController(bool dropPending) {
    if (dropPending) {
        forController.store(false);
        forProcessor.store(false);
    } else if (forController.load() || forProcessor.load()) {
        return; // a newer write of ours is on its way
    }
    value.store(static_cast<float>(controller.getParamNormalized(info.id)));
}

juce::String Vst3ComponentParameter::getName(int maximumStringLength) const {
    return fromString128(info.title).substring(0, maximumStringLength);
}

juce::String Vst3ComponentParameter::getLabel() const {
    return fromString128(info.units);
}

int Vst3ComponentParameter::getNumSteps() const {
    // VST3 counts steps between values while the framework counts values. A stepCount of 1
    // (on/off) gives 2, and 0 means continuous and gets the framework default.
    return info.stepCount > 0 ? info.stepCount + 1 : juce::AudioProcessor::getDefaultNumParameterSteps();
}

juce::String Vst3ComponentParameter::getText(float normalised, int maximumStringLength) const {
    Steinberg::Vst::String128 text{};
    if (controller.getParamStringByValue(info.id, normalised, text) == Steinberg::kResultOk)
        return fromString128(text).substring(0, maximumStringLength);
    // When the controller cannot format the value, it is shown to two decimal places.
    return juce::String(normalised, 2).substring(0, maximumStringLength);
}

float Vst3ComponentParameter::getValueForText(const juce::String& text) const {
    Steinberg::Vst::String128 utf16{};
    // copyToUTF16 takes its limit in bytes, so sizeof covers the whole 128-unit buffer, terminator
    // included.
    text.copyToUTF16(reinterpret_cast<juce::CharPointer_UTF16::CharType*>(utf16), sizeof(utf16));
    Steinberg::Vst::ParamValue normalised = 0.0;
    if (controller.getParamValueByString(info.id, utf16, normalised) == Steinberg::kResultOk)
        return static_cast<float>(normalised);
    // Falls back to reading the text as a number, which gives 0 when it holds none.
    return text.getFloatValue();
}

} // namespace headset::components
