/*
 * Builds the B de-noise processor on mono buses, forwarding to de-noise slot 2 under its B name;
 * its editor is a new DenoiseEditorB bound to it.
 */
#include "wrappers/DenoisePluginB.h"

#include "wrappers/DenoiseEditorB.h"
#include "wrappers/WrapperTexts.h"

namespace wrappers {

DenoisePluginB::DenoisePluginB(components::ComponentPlugins& holder)
    : ComponentForwarder(monoBuses(), holder, components::ComponentSlot::denoise2, denoiseBName())
{
}

juce::AudioProcessorEditor* DenoisePluginB::createEditor()
{
    return new DenoiseEditorB(*this);
}

} // namespace wrappers
