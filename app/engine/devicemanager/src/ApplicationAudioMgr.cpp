/*
 * Owns the surround processor, the de-noiser, the stages that run them and the staged callback,
 * and wires them into the stock manager. The staged callback is the only callback the stock
 * manager holds. Callbacks added or removed here go into the staged callback's own list.
 */
#include "devicemanager/ApplicationAudioMgr.h"

#include "asiodevice/MyASIOAudioIODeviceType.h"

namespace headset::devicemanager {

// The members are built in declaration order: the stages need both processors, and the staged
// callback needs the stages.
SpecialAudioMgr::SpecialAudioMgr(components::ComponentPlugins& components)
    : surround(std::make_unique<surround::SurroundPlugin>()),
      denoiser(std::make_unique<wrappers::DenoisePluginD>(components)),
      audioStages(std::make_unique<AudioStages>(*this, *denoiser, *surround, components)),
      staged(std::make_unique<StagedAudioCallback>(*audioStages, getAudioCallbackLock())) {
    // No device is open yet, so the stock manager just lists it.
    juce::AudioDeviceManager::addAudioCallback(staged.get());
}

SpecialAudioMgr::~SpecialAudioMgr() {
    // The device's thread runs the processors: it goes before they do.
    closeAudioDevice();
    juce::AudioDeviceManager::removeAudioCallback(staged.get());
    // The staged callback refers to the stages, and the stages refer to both processors, so they
    // are freed in that order.
    staged.reset();
    audioStages.reset();
    denoiser.reset();
    surround.reset();
}

void SpecialAudioMgr::addAudioCallback(juce::AudioIODeviceCallback* callback) {
    // Passing the open device, if any, lets a callback added mid-stream be started before it
    // joins.
    staged->add(callback, getCurrentAudioDevice());
}

void SpecialAudioMgr::removeAudioCallback(juce::AudioIODeviceCallback* callback) {
    staged->remove(callback, getCurrentAudioDevice() != nullptr);
}

void SpecialAudioMgr::createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) {
    // When the factory yields no type, the manager is left with no device type at all.
    if (auto* type = asiodevice::createAudioIODeviceType_MyASIO()) types.add(type);
}

} // namespace headset::devicemanager
