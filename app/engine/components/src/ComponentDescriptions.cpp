/*
 * Maps each component slot to a fixed record (bundle file name, name, identifier) and turns that
 * record into a plug-in description. The description's file is the bundle inside comps/ in the
 * executable's folder, with two inputs and two outputs. All four de-noise slots share one record,
 * so the four de-noise instances come from the same bundle.
 */
#include "components/ComponentDescriptions.h"

namespace headset::components {

namespace {

struct ComponentRecord {
    const char* bundle;
    const char* name;
    int identifier;
};

const ComponentRecord kVoiceChanger{"Manipulator.vst3", "BV-MP", 2022934291};
const ComponentRecord kEq{"EQ2.vst3", "BV-MP", 2022934313};
const ComponentRecord kDenoise{"RX 6 Voice De-noise.vst3", "BV-DN", 2022934290};

const ComponentRecord& recordFor(ComponentSlot slot) {
    switch (slot) {
        case ComponentSlot::voiceChanger: return kVoiceChanger;
        case ComponentSlot::eq: return kEq;
        // Every slot other than the voice changer and the EQ, that is de-noise 1 to 4, lands here.
        default: return kDenoise;
    }
}

} // namespace

juce::String componentBundleName(ComponentSlot slot) {
    return recordFor(slot).bundle;
}

juce::PluginDescription makeComponentDescription(ComponentSlot slot, const juce::File& executableFolder) {
    const auto& record = recordFor(slot);
    juce::PluginDescription d;
    d.pluginFormatName = "VST3";
    d.category = "dn";
    d.manufacturerName = "BV";
    d.name = record.name;
    d.descriptiveName = record.name;
    d.version = "1.0";
    d.fileOrIdentifier = executableFolder.getChildFile("comps").getChildFile(record.bundle).getFullPathName();
    d.uniqueId = record.identifier;
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
    d.isInstrument = false;
    d.hasSharedContainer = false;
    return d;
}

} // namespace headset::components
