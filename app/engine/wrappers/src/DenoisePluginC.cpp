/*
 * Builds the C de-noise processor on mono buses, forwarding to de-noise slot 3 under its C name;
 * its editor is a new DenoiseEditorC bound to it.
 */
#include "wrappers/DenoisePluginC.h"

#include "wrappers/DenoiseEditorC.h"
#include "wrappers/WrapperTexts.h"

namespace wrappers {

DenoisePluginC::DenoisePluginC(components::ComponentPlugins& holder)
    : ComponentForwarder(monoBuses(), holder, components::ComponentSlot::denoise3, denoiseCName())
{
}

juce::AudioProcessorEditor* DenoisePluginC::createEditor()
{
    return new DenoiseEditorC(*this);
}

} // namespace wrappers
