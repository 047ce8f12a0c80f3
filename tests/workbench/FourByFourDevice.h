#pragma once
// A started device of 4 inputs and 4 outputs at 48 kHz and 240 frames, as
// the headset link presents itself; it never calls back on its own (a test
// drives the manager's callback).
#include <juce_audio_devices/juce_audio_devices.h>

namespace workbench_test {

struct FourByFourDevice final : juce::AudioIODevice {
    static constexpr int kBlock = 240;
    static constexpr double kRate = 48000.0;

    FourByFourDevice() : juce::AudioIODevice("fake", "fake") {}
    juce::StringArray getOutputChannelNames() override { return {"0", "1", "2", "3"}; }
    juce::StringArray getInputChannelNames() override { return {"0", "1", "2", "3"}; }
    juce::Array<double> getAvailableSampleRates() override { return {kRate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {kBlock}; }
    int getDefaultBufferSize() override { return kBlock; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return kBlock; }
    double getCurrentSampleRate() override { return kRate; }
    int getCurrentBitDepth() override { return 16; }
    juce::BigInteger getActiveOutputChannels() const override { return 0xF; }
    juce::BigInteger getActiveInputChannels() const override { return 0xF; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

} // namespace workbench_test
