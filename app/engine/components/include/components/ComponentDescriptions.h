#pragma once

#include "components/ComponentSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace headset::components {

// The plug-in description of a slot's component, built by hand (the
// components are never scanned): the bundle in "comps" under
// `executableFolder`, and the fixed fields the application has always used
// for them. The de-noise slots share one description.
//
// The components are VST3 bundles here, so the format name is "VST3" and the
// file has the .vst3 extension. VST3 finds a class by its own class id, which
// the fixed identifier cannot be; the loader reads it from the bundle
// (Vst3ComponentLoader).
juce::PluginDescription makeComponentDescription(ComponentSlot slot, const juce::File& executableFolder);

// "Manipulator.vst3", "EQ2.vst3" or "RX 6 Voice De-noise.vst3".
juce::String componentBundleName(ComponentSlot slot);

} // namespace headset::components
