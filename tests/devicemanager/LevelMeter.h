#pragma once
// What the audio callback of the real-host tests hears on input 0 and
// passes on: input 0 goes to outputs 0 and 1 (the processed microphone
// back to the system), outputs 2 and 3 are silent (the playback stage
// writes them). Sums are kept in atomics so the test thread can read and
// restart them while the audio thread runs.
#include <atomic>

#include <juce_audio_devices/juce_audio_devices.h>

namespace headset::devicemanager_test {

class LevelMeter final : public juce::AudioIODeviceCallback {
public:
    void audioDeviceIOCallbackWithContext(const float* const* ins, int numIns, float* const* outs, int numOuts,
                                          int numSamples, const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override { ++stops; }

    void restart();
    double mean() const;
    double peak() const { return peak_.load(); }

    std::atomic<int> blocks{0}, starts{0}, stops{0}, inputChannels{0}, blockLength{0};
    std::atomic<double> startRate{0};

private:
    std::atomic<double> sum_{0}, peak_{0};
    std::atomic<long> samples_{0};
};

} // namespace headset::devicemanager_test
