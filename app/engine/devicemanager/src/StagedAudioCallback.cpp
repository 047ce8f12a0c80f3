/*
 * Feeds the device's blocks through the stages and the registered callbacks under the manager's
 * callback lock. Registration calls `audioDeviceAboutToStart` on a callback before it joins the
 * list. Removal calls `audioDeviceStopped` on it after it has left. A device start sizes the
 * stages and the scratch buffer, prepares the stages, and only then tells the callbacks. During a
 * block the first callback writes the device outputs directly, and each further callback is summed
 * into them through `scratch`.
 */
#include "devicemanager/StagedAudioCallback.h"

#include <algorithm>

namespace headset::devicemanager {

StagedAudioCallback::StagedAudioCallback(AudioStages& s, juce::CriticalSection& l) : stages(s), lock(l) {}

void StagedAudioCallback::add(juce::AudioIODeviceCallback* callback, juce::AudioIODevice* currentDevice) {
    // A null callback is ignored, and so is one already in the list.
    if (!callback) return;
    {
        const juce::ScopedLock sl(lock);
        if (callbacks.contains(callback)) return;
    }
    // The callback is started before it joins the list, so its first block finds it prepared.
    // Starting it outside the lock keeps the audio thread from waiting on this.
    if (currentDevice) callback->audioDeviceAboutToStart(currentDevice);
    const juce::ScopedLock sl(lock);
    callbacks.add(callback);
}

void StagedAudioCallback::remove(juce::AudioIODeviceCallback* callback, bool deviceIsOpen) {
    if (!callback) return;
    bool wasRegistered = false;
    {
        const juce::ScopedLock sl(lock);
        wasRegistered = callbacks.contains(callback);
        // Once it is out of the list, no later block calls it, so the stop notice follows.
        callbacks.removeFirstMatchingValue(callback);
    }
    if (wasRegistered && deviceIsOpen) callback->audioDeviceStopped();
}

int StagedAudioCallback::numCallbacks() const {
    const juce::ScopedLock sl(lock);
    return callbacks.size();
}

void StagedAudioCallback::audioDeviceIOCallbackWithContext(const float* const* inputs, int numIn,
                                                           float* const* outputs, int numOut, int numSamples,
                                                           const juce::AudioIODeviceCallbackContext& context) {
    // The stock manager already holds this lock; a juce::CriticalSection can be entered again on
    // the same thread.
    const juce::ScopedLock sl(lock);
    // A block longer or wider than the device announced grows the graph input here.
    stages.reserveGraphInput(numIn, numSamples);
    stages.runMicStage(inputs, numIn, numOut, numSamples);
    // With no callbacks the outputs are zeroed and the playback stage is skipped.
    if (callbacks.isEmpty()) {
        for (int ch = 0; ch < numOut; ++ch)
            if (outputs[ch]) juce::FloatVectorOperations::clear(outputs[ch], numSamples);
        return;
    }
    runCallbacks(numIn, outputs, numOut, numSamples, context);
    stages.runPlaybackStage(inputs, numIn, outputs, numOut, numSamples);
}

void StagedAudioCallback::runCallbacks(int numIn, float* const* outputs, int numOut, int numSamples,
                                       const juce::AudioIODeviceCallbackContext& context) {
    const float* const* graphInputs = stages.graphInputs();
    // The first callback writes the device outputs directly; later ones are added on top.
    callbacks.getUnchecked(0)->audioDeviceIOCallbackWithContext(graphInputs, numIn, outputs, numOut, numSamples,
                                                                context);
    if (callbacks.size() == 1) return;

    // Sized at the device's start; keeps its allocation when the block
    // shrinks, so only a block longer or wider than announced allocates.
    scratch.setSize(std::max(1, numOut), std::max(1, numSamples), false, false, true);
    float* const* scratchChannels = scratch.getArrayOfWritePointers();
    // Runs from the last callback down to index 1. Example: with three callbacks, index 2 runs and
    // then index 1, each summed into the outputs after its call.
    for (int i = callbacks.size(); --i > 0;) {
        callbacks.getUnchecked(i)->audioDeviceIOCallbackWithContext(graphInputs, numIn, scratchChannels, numOut,
                                                                    numSamples, context);
        for (int ch = 0; ch < numOut; ++ch)
            if (outputs[ch] && scratchChannels[ch])
                juce::FloatVectorOperations::add(outputs[ch], scratchChannels[ch], numSamples);
    }
}

void StagedAudioCallback::audioDeviceAboutToStart(juce::AudioIODevice* device) {
    // Every buffer the block uses gets the device's size here, so the audio
    // thread finds them ready from its first block on.
    const int blockSize = std::max(1, device->getCurrentBufferSizeSamples());
    // The input count may be 0; `reserve` still keeps at least four graph channels.
    const int numIn = device->getActiveInputChannels().countNumberOfSetBits();
    const int numOut = std::max(1, device->getActiveOutputChannels().countNumberOfSetBits());
    const juce::ScopedLock sl(lock);
    stages.reserve(numIn, blockSize);
    // The scratch buffer only grows, in either dimension.
    if (numOut > scratch.getNumChannels() || blockSize > scratch.getNumSamples())
        scratch.setSize(std::max(numOut, scratch.getNumChannels()), std::max(blockSize, scratch.getNumSamples()), false,
                        true, true);
    // The stages are prepared before any callback hears of the start, all under the lock.
    stages.prepare(device->getCurrentSampleRate());
    // Notified in reverse order of registration.
    for (int i = callbacks.size(); --i >= 0;) callbacks.getUnchecked(i)->audioDeviceAboutToStart(device);
}

void StagedAudioCallback::audioDeviceStopped() {
    const juce::ScopedLock sl(lock);
    // Stop and error notices go out under the lock, so the list cannot change while they are sent.
    for (int i = callbacks.size(); --i >= 0;) callbacks.getUnchecked(i)->audioDeviceStopped();
}

void StagedAudioCallback::audioDeviceError(const juce::String& message) {
    const juce::ScopedLock sl(lock);
    for (int i = callbacks.size(); --i >= 0;) callbacks.getUnchecked(i)->audioDeviceError(message);
}

} // namespace headset::devicemanager
