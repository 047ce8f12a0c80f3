/*
 * Builds the D de-noise processor on mono buses, forwarding to de-noise slot 4 under its D name;
 * its editor is a new DenoiseEditorD bound to it.
 */
#include "wrappers/DenoisePluginD.h"

#include "wrappers/DenoiseEditorD.h"
#include "wrappers/WrapperTexts.h"

namespace wrappers {

DenoisePluginD::DenoisePluginD(components::ComponentPlugins& holder)
    : ComponentForwarder(monoBuses(), holder, components::ComponentSlot::denoise4, denoiseDName())
{
}

juce::AudioProcessorEditor* DenoisePluginD::createEditor()
{
    return new DenoiseEditorD(*this);
}

} // namespace wrappers
