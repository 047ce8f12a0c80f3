#pragma once
// The one callback the stock device manager drives. Per block: the
// microphone stage, then the registered callbacks (as the stock manager
// runs them: the first writes the device outputs, each further one, from
// the last registered down to the second, writes a scratch buffer that is
// added in), then the playback stage. Every callback gets the graph input
// buffer as its inputs, with the device's input count. Without any
// registered callback the outputs are silent and the playback stage does
// not run.
//
// Each device start sizes every work buffer for the device's block and
// channels, and prepares the stages' processors for the device's rate, under
// the callback lock and before the registered callbacks hear of it, so the
// block itself never allocates. The stock manager reaches here only after a
// successful open, and the device reaches here again after it reopened
// itself at a new rate. (The stock manager sizes a scratch buffer of its own
// in the first block a manager ever runs: one allocation per manager.)
//
// Threads: the block on the audio thread, everything else on the message
// thread; the callback list is guarded by the manager's callback lock,
// which the stock manager holds around the whole block.
#include <juce_audio_devices/juce_audio_devices.h>

#include "devicemanager/AudioStages.h"

namespace headset::devicemanager {

class StagedAudioCallback final : public juce::AudioIODeviceCallback {
public:
    StagedAudioCallback(AudioStages& stages, juce::CriticalSection& callbackLock);

    // As the stock manager's operations: a callback added while a device
    // runs hears audioDeviceAboutToStart first; one removed while a device
    // is open hears audioDeviceStopped.
    void add(juce::AudioIODeviceCallback* callback, juce::AudioIODevice* currentDevice);
    void remove(juce::AudioIODeviceCallback* callback, bool deviceIsOpen);
    int numCallbacks() const;

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numIn, float* const* outputs, int numOut,
                                          int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError(const juce::String& message) override;

private:
    void runCallbacks(int numIn, float* const* outputs, int numOut, int numSamples,
                      const juce::AudioIODeviceCallbackContext& context);

    AudioStages& stages;
    juce::CriticalSection& lock;
    juce::Array<juce::AudioIODeviceCallback*> callbacks; // guarded by lock
    juce::AudioBuffer<float> scratch;                    // guarded by lock; sized at device start, grows only
};

} // namespace headset::devicemanager
