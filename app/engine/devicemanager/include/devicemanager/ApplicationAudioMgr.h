#pragma once
// The application's one audio device manager: the stock JUCE manager with
// a single device type (ZOR, the in-process ASIO engine) and a fixed chain
// around the audio callbacks registered here:
//
//   device input 0  -> microphone stage (de-noiser)  -> callbacks' input 0
//   callbacks       -> device outputs 0-1 (processed microphone, to the system)
//                      and 2-3 (processed playback, to the headphones)
//   device inputs 2-3 (system playback) -> playback stage (EQ component,
//                      virtual 7.1) -> over device outputs 2-3
//
// Opening, closing, the current setup, MIDI, change broadcasting, the test
// sound and the load measurement are the stock manager's; the load figure
// covers both stages and the callbacks. Each device start prepares the
// EQ component, the surround processor and the de-noiser for the device's
// rate (block size 512), under the callback lock.
//
// The stock manager is a private base: callbacks can only be registered
// through this class's addAudioCallback / removeAudioCallback, which put
// them between the stages. (A public base would let a caller holding a
// juce::AudioDeviceManager reference reach the stock, non-virtual ones and
// silently skip both stages.) What callers need of the stock manager is
// named below. The switches (AudioStageSwitches) are written by the pages on
// the message thread and read by the audio thread.
#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>

#include "components/ComponentPlugins.h"
#include "devicemanager/AudioStageSwitches.h"
#include "devicemanager/AudioStages.h"
#include "devicemanager/StagedAudioCallback.h"
#include "surround/SurroundPlugin.h"
#include "wrappers/DenoisePlugin.h"

namespace headset::devicemanager {

class SpecialAudioMgr : private juce::AudioDeviceManager, public AudioStageSwitches {
public:
    explicit SpecialAudioMgr(components::ComponentPlugins& components = components::ComponentPlugins::instance());
    ~SpecialAudioMgr() override;

    void addAudioCallback(juce::AudioIODeviceCallback* callback);
    void removeAudioCallback(juce::AudioIODeviceCallback* callback);

    // The stock manager's device, MIDI, level and change-broadcast operations.
    using juce::AudioDeviceManager::addChangeListener;
    using juce::AudioDeviceManager::addMidiInputDeviceCallback;
    using juce::AudioDeviceManager::closeAudioDevice;
    using juce::AudioDeviceManager::getAudioCallbackLock;
    using juce::AudioDeviceManager::getAudioDeviceSetup;
    using juce::AudioDeviceManager::getCurrentAudioDevice;
    using juce::AudioDeviceManager::getDefaultMidiOutput;
    using juce::AudioDeviceManager::getInputLevelGetter;
    using juce::AudioDeviceManager::getOutputLevelGetter;
    using juce::AudioDeviceManager::initialise;
    using juce::AudioDeviceManager::initialiseWithDefaultDevices;
    using juce::AudioDeviceManager::removeChangeListener;
    using juce::AudioDeviceManager::removeMidiInputDeviceCallback;

    // The callback the device drives (through the stock manager, which holds
    // the callback lock around it). Tests drive it directly.
    juce::AudioIODeviceCallback& audioCallback() { return *staged; }
    const AudioStages& stages() const { return *audioStages; }

    surround::SurroundPlugin& surroundProcessor() { return *surround; }
    wrappers::DenoisePluginD& micDenoiser() { return *denoiser; }

protected:
    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    std::unique_ptr<surround::SurroundPlugin> surround;
    std::unique_ptr<wrappers::DenoisePluginD> denoiser;
    std::unique_ptr<AudioStages> audioStages;
    std::unique_ptr<StagedAudioCallback> staged;
};

} // namespace headset::devicemanager
