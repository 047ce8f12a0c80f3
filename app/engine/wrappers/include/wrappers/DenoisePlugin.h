#pragma once

#include "wrappers/ComponentForwarder.h"
#include "wrappers/DenoiseEditor.h"
#include "wrappers/WrapperTexts.h"

namespace headset::wrappers {

template <components::ComponentSlot Slot>
class DenoisePlugin;

// The editor of a de-noise processor of one slot: the shared DenoiseEditor,
// typed by the slot so that each letter has its own editor class.
template <components::ComponentSlot Slot>
class DenoiseEditorFor final : public DenoiseEditor {
public:
    explicit DenoiseEditorFor(DenoisePlugin<Slot>& processor) : DenoiseEditor(processor) {}
};

// A de-noise processor: mono in, mono out, forwarding to the de-noise
// component of its slot, named after its letter ("降噪A" .. "降噪D").
// The four letters differ in nothing else.
template <components::ComponentSlot Slot>
class DenoisePlugin final : public ComponentForwarder {
    static_assert(Slot == components::ComponentSlot::denoise1 || Slot == components::ComponentSlot::denoise2 ||
                      Slot == components::ComponentSlot::denoise3 || Slot == components::ComponentSlot::denoise4,
                  "a de-noise processor stands for one of the four de-noise components");

public:
    explicit DenoisePlugin(components::ComponentPlugins& holder = components::ComponentPlugins::instance())
        : ComponentForwarder(monoBuses(), holder, Slot, denoiseName(Slot)) {
    }

    juce::AudioProcessorEditor* createEditor() override { return new DenoiseEditorFor<Slot>(*this); }
};

using DenoisePluginA = DenoisePlugin<components::ComponentSlot::denoise1>;
using DenoisePluginB = DenoisePlugin<components::ComponentSlot::denoise2>;
using DenoisePluginC = DenoisePlugin<components::ComponentSlot::denoise3>;
using DenoisePluginD = DenoisePlugin<components::ComponentSlot::denoise4>;

using DenoiseEditorA = DenoiseEditorFor<components::ComponentSlot::denoise1>;
using DenoiseEditorB = DenoiseEditorFor<components::ComponentSlot::denoise2>;
using DenoiseEditorC = DenoiseEditorFor<components::ComponentSlot::denoise3>;
using DenoiseEditorD = DenoiseEditorFor<components::ComponentSlot::denoise4>;

// The four are compiled once, in DenoisePlugin.cpp.
extern template class DenoisePlugin<components::ComponentSlot::denoise1>;
extern template class DenoisePlugin<components::ComponentSlot::denoise2>;
extern template class DenoisePlugin<components::ComponentSlot::denoise3>;
extern template class DenoisePlugin<components::ComponentSlot::denoise4>;

} // namespace headset::wrappers
