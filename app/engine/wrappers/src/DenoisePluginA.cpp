/*
 * Builds the A de-noise processor on mono buses, forwarding to de-noise slot 1 under its A name;
 * its editor is a new DenoiseEditorA bound to it.
 */
#include "wrappers/DenoisePluginA.h"

#include "wrappers/DenoiseEditorA.h"
#include "wrappers/WrapperTexts.h"

namespace wrappers {

DenoisePluginA::DenoisePluginA(components::ComponentPlugins& holder)
    : ComponentForwarder(monoBuses(), holder, components::ComponentSlot::denoise1, denoiseAName())
{
}

juce::AudioProcessorEditor* DenoisePluginA::createEditor()
{
    return new DenoiseEditorA(*this);
}

} // namespace wrappers
