#pragma once
// A started audio device that never calls back on its own (a test drives the
// manager's callback): one rate and one block size, `channels` inputs and
// outputs by name, four of each reported active (the headset link's layout).
#include <juce_audio_devices/juce_audio_devices.h>

namespace headset::standin {

struct StandInDevice : juce::AudioIODevice {
    StandInDevice(int channels, double rate, int block)
        : juce::AudioIODevice("fake", "fake"), channelCount(channels), sampleRate(rate), blockSize(block) {}
    juce::StringArray getOutputChannelNames() override { return names(); }
    juce::StringArray getInputChannelNames() override { return names(); }
    juce::Array<double> getAvailableSampleRates() override { return {sampleRate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {blockSize}; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 16; }
    juce::BigInteger getActiveOutputChannels() const override { return 0xF; }
    juce::BigInteger getActiveInputChannels() const override { return 0xF; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::StringArray names() const {
        juce::StringArray list;
        for (int i = 0; i < channelCount; ++i) list.add(juce::String(i));
        return list;
    }

    int channelCount;
    double sampleRate;
    int blockSize;
};

} // namespace headset::standin
