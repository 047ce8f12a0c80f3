#pragma once

#include "components/ComponentSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace components {

// Holder of the six component instances (voice changer, EQ, de-noise 1 to 4)
// made from the bundles in comps/ beside the executable. Loaded once at
// start-up, deleted at shutdown; in between an instance never changes, so
// pointers to it stay valid. Any slot may be empty (bundle missing or not
// loadable) and every operation below then skips it quietly.
//
// Threads: loading, preparation at load, parameter writes and shutdown run on
// the message thread. prepareEqComponent runs under the audio device's
// callback lock. Parameter writes go to instances the audio thread runs;
// the components accept that.
class ComponentPlugins {
public:
    // Makes an instance from a description at the given rate and block size,
    // or nothing. The default makes VST3 instances (Vst3ComponentLoader);
    // tests hand in their own.
    using Factory = std::function<std::unique_ptr<juce::AudioPluginInstance>(
        ComponentSlot, const juce::PluginDescription&, double sampleRate, int blockSize)>;

    static constexpr double kLoadSampleRate = 44100.0;
    static constexpr int kBlockSize = 512;

    ComponentPlugins();
    explicit ComponentPlugins(Factory factory);
    ~ComponentPlugins();

    // The process-wide holder the application uses.
    static ComponentPlugins& instance();

    // Creates and prepares the six instances from the bundles in
    // executableFolder/comps, in this order: voice changer (then prepared),
    // EQ (then prepared), de-noise 1 to 4, then de-noise 1 to 4 each switched
    // to mono in / mono out and prepared.
    // A slot already holding an instance is released first.
    void loadComponentPlugins(const juce::File& executableFolder);
    void loadComponentPlugins(); // from the running executable's folder

    // The EQ component prepared for a new device rate, block size 512.
    void prepareEqComponent(double sampleRate);

    // The volume panel's de-noise slider (0..100): parameters 6 and 7 of
    // de-noise component 4 both become value / 100 * 0.8.
    void setMicDenoiseAmount(double value);

    // Parameter 7 (strength) of de-noise component 4, normalised 0..1.
    void setDenoiseStrength4(float value);

    // Entry `index` (0-based) of the slot's parameter list, normalised 0..1.
    // A write to an empty slot or a missing entry is skipped; a read of one
    // gives no value.
    void setParameter(ComponentSlot slot, int index, float value);
    std::optional<float> getParameter(ComponentSlot slot, int index) const;

    // The instance in a slot, or nullptr.
    juce::AudioPluginInstance* get(ComponentSlot slot) const { return slots[indexOf(slot)].get(); }

    // Deletes de-noise 1 to 4, then the voice changer, then the EQ; each slot
    // is cleared before its instance is deleted.
    void shutdown();

private:
    void fill(ComponentSlot slot, const juce::File& executableFolder);
    void prepare(ComponentSlot slot, double sampleRate);
    void useMonoLayout(ComponentSlot slot);
    void release(ComponentSlot slot);

    Factory factory;
    std::array<std::unique_ptr<juce::AudioPluginInstance>, kNumComponentSlots> slots;
};

} // namespace components
