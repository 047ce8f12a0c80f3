#include "components/ComponentPlugins.h"

#include <chrono>
#include <thread>

#include "components/ComponentDescriptions.h"
#include "components/Vst3ComponentLoader.h"

namespace headset::components {

namespace {

constexpr int kThresholdParameter = 6;
constexpr int kStrengthParameter = 7;

ComponentPlugins::Factory makeVst3Factory() {
    auto loader = std::make_shared<Vst3ComponentLoader>();
    return [loader](ComponentSlot, const juce::PluginDescription& description, double rate, int block) {
        return loader->create(description, rate, block);
    };
}

} // namespace

ComponentPlugins::ComponentPlugins() : ComponentPlugins(makeVst3Factory()) {}

ComponentPlugins::ComponentPlugins(Factory f) : factory(std::move(f)) {}

ComponentPlugins::~ComponentPlugins() {
    shutdown();
}

ComponentPlugins& ComponentPlugins::instance() {
    static ComponentPlugins holder;
    return holder;
}

ComponentPlugins::Use ComponentPlugins::use(ComponentSlot slot) const noexcept {
    // Counted before the slot is read: see the class comment.
    auto& s = slots[indexOf(slot)];
    s.users.fetch_add(1, std::memory_order_seq_cst);
    if (auto* instance = s.handedOut.load(std::memory_order_seq_cst))
        return Use(instance, &s.users);
    s.users.fetch_sub(1, std::memory_order_seq_cst);
    return {};
}

void ComponentPlugins::fill(ComponentSlot slot, const juce::File& executableFolder) {
    release(slot);
    slots[indexOf(slot)].owned =
        factory(slot, makeComponentDescription(slot, executableFolder), kLoadSampleRate, kBlockSize);
}

void ComponentPlugins::publish(ComponentSlot slot) {
    auto& s = slots[indexOf(slot)];
    s.handedOut.store(s.owned.get(), std::memory_order_seq_cst);
}

void ComponentPlugins::prepare(ComponentSlot slot, double sampleRate) {
    if (auto* component = get(slot))
        component->prepareToPlay(sampleRate, kBlockSize);
}

void ComponentPlugins::useMonoLayout(ComponentSlot slot) {
    // The de-noise wrappers hand these instances one-channel buffers. An
    // instance left on its default stereo layout would run a second, silent
    // channel for nothing (and under the framework's hosting answer such a
    // buffer with silence). A component that refuses mono keeps its layout.
    auto* component = get(slot);
    if (component == nullptr)
        return;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add(juce::AudioChannelSet::mono());
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    component->releaseResources();
    component->setBusesLayout(mono);
}

void ComponentPlugins::release(ComponentSlot slot) {
    auto& s = slots[indexOf(slot)];
    // Emptied first: a use that starts from now on finds nothing; then the
    // uses that started before are waited out (each lasts one block at most).
    if (s.handedOut.exchange(nullptr, std::memory_order_seq_cst) != nullptr)
        while (s.users.load(std::memory_order_seq_cst) != 0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    // Cleared before the instance goes, so its destructor finds the slot empty.
    auto old = std::move(s.owned);
    old.reset();
}

void ComponentPlugins::loadComponentPlugins(const juce::File& executableFolder) {
    // Each instance is handed to the audio path only once it is prepared.
    fill(ComponentSlot::voiceChanger, executableFolder);
    prepare(ComponentSlot::voiceChanger, kLoadSampleRate);
    publish(ComponentSlot::voiceChanger);
    fill(ComponentSlot::eq, executableFolder);
    prepare(ComponentSlot::eq, kLoadSampleRate);
    publish(ComponentSlot::eq);

    constexpr ComponentSlot denoisers[] = {ComponentSlot::denoise1, ComponentSlot::denoise2, ComponentSlot::denoise3,
                                           ComponentSlot::denoise4};
    for (auto slot : denoisers)
        fill(slot, executableFolder);
    for (auto slot : denoisers) {
        useMonoLayout(slot);
        prepare(slot, kLoadSampleRate);
        publish(slot);
    }
}

void ComponentPlugins::loadComponentPlugins() {
    loadComponentPlugins(juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory());
}

void ComponentPlugins::prepareEqComponent(double sampleRate) {
    prepare(ComponentSlot::eq, sampleRate);
}

void ComponentPlugins::setMicDenoiseAmount(double value) {
    const auto normalised = static_cast<float>(value / 100.0 * 0.8);
    setParameter(ComponentSlot::denoise4, kThresholdParameter, normalised);
    setParameter(ComponentSlot::denoise4, kStrengthParameter, normalised);
}

void ComponentPlugins::setDenoiseStrength4(float value) {
    setParameter(ComponentSlot::denoise4, kStrengthParameter, value);
}

void ComponentPlugins::setParameter(ComponentSlot slot, int index, float value) {
    auto* component = get(slot);
    if (component == nullptr || index < 0)
        return;
    const auto& parameters = component->getParameters();
    if (index < parameters.size())
        parameters[index]->setValue(value);
}

std::optional<float> ComponentPlugins::getParameter(ComponentSlot slot, int index) const {
    auto* component = get(slot);
    if (component == nullptr || index < 0)
        return std::nullopt;
    const auto& parameters = component->getParameters();
    if (index >= parameters.size())
        return std::nullopt;
    return parameters[index]->getValue();
}

void ComponentPlugins::shutdown() {
    for (auto slot : {ComponentSlot::denoise1, ComponentSlot::denoise2, ComponentSlot::denoise3,
                      ComponentSlot::denoise4, ComponentSlot::voiceChanger, ComponentSlot::eq})
        release(slot);
}

} // namespace headset::components
