#pragma once

#include "components/ComponentSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace headset::components {

// Holder of the six component instances (voice changer, EQ, de-noise 1 to 4)
// made from the bundles in comps/ beside the executable. Loaded at start-up,
// deleted at shutdown; any slot may be empty (bundle missing or not loadable)
// and every operation below then skips it quietly.
//
// Threads: loading, preparation at load, parameter writes and shutdown run on
// the message thread. prepareEqComponent runs under the audio device's
// callback lock. Parameter writes go to instances the audio thread runs;
// the components accept that.
//
// The hand-over to the audio thread. The audio path (the playback stage, the
// forwarding wrappers in a graph) takes an instance only through use(), which
// holds it for as long as the returned Use lives. Loading again and shutdown
// may run while audio runs: a slot is emptied first, then its release waits,
// on the message thread, until no Use of the old instance is left, and only
// then deletes it; a new instance is handed out only once it is fully
// prepared. What guarantees it: use() counts itself in the slot's user count
// and then reads the slot; the release empties the slot and then reads the
// count; all four are sequentially consistent atomics. So either the use saw
// the slot empty, or the release sees its count and waits for it. The audio
// thread never waits and never locks: a use costs two atomic operations. The
// release waits at most for one processBlock of the instance.
class ComponentPlugins {
public:
    // One use of a slot's instance (from any thread): the instance is not
    // deleted while this lives. Empty (false) when the slot is. Keep it no
    // longer than one block's work.
    class Use {
    public:
        Use() = default;
        Use(Use&& other) noexcept : instance(other.instance), users(other.users) { other.users = nullptr; }
        Use& operator=(Use&&) = delete;
        Use(const Use&) = delete;
        ~Use() {
            if (users) users->fetch_sub(1, std::memory_order_seq_cst);
        }

        explicit operator bool() const { return instance != nullptr; }
        juce::AudioPluginInstance* get() const { return instance; }
        juce::AudioPluginInstance* operator->() const { return instance; }

    private:
        friend class ComponentPlugins;
        Use(juce::AudioPluginInstance* i, std::atomic<int>* u) : instance(i), users(u) {}
        juce::AudioPluginInstance* instance = nullptr;
        std::atomic<int>* users = nullptr;
    };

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

    // The instance in a slot for the audio path (any thread, never blocks).
    Use use(ComponentSlot slot) const noexcept;

    // The instance in a slot, or nullptr: for the message thread, the one
    // that replaces and deletes instances (a pointer from here stays valid
    // until it loads again or shuts down). The audio path uses use().
    juce::AudioPluginInstance* get(ComponentSlot slot) const { return slots[indexOf(slot)].owned.get(); }

    // Deletes de-noise 1 to 4, then the voice changer, then the EQ; each slot
    // is cleared before its instance is deleted, once no use of it is left.
    void shutdown();

private:
    void fill(ComponentSlot slot, const juce::File& executableFolder);
    void prepare(ComponentSlot slot, double sampleRate);
    void useMonoLayout(ComponentSlot slot);
    void publish(ComponentSlot slot);
    void release(ComponentSlot slot);

    struct Slot {
        std::unique_ptr<juce::AudioPluginInstance> owned;           // message thread only
        std::atomic<juce::AudioPluginInstance*> handedOut{nullptr}; // what use() gives: owned once prepared
        mutable std::atomic<int> users{0};                          // uses begun and not yet ended
    };

    Factory factory;
    std::array<Slot, kNumComponentSlots> slots;
};

} // namespace headset::components
