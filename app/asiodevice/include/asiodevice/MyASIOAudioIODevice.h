#pragma once
// The in-process ASIO engine as a JUCE audio device.
//
// Life of a device: made closed, with the engine loaded and probed once
// (init, channels, buffer sizes, rates, a short start and stop); open()
// creates the buffers of the chosen channels, starts the engine and waits
// for its first buffer switch; close() stops it and disposes the buffers;
// the destructor releases the engine. A reset request or a rate-change
// notice from the engine (it sends one when the kernel driver closes the
// link, for example after a rate change) starts a 500 ms timer on the
// message thread, which closes the device and opens it again with the same
// channels, buffer size and callback, at the driver's new rate.
//
// Threads: everything except bufferSwitch and the reset notices runs on the
// message thread. bufferSwitch runs on the engine's stream thread: it
// converts the inputs to float, calls the audio callback under callbackLock
// and converts the outputs back, without allocating. The engine's stop
// waits for its stream thread, so the device never holds callbackLock
// while it stops the engine.
#include <atomic>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>

#include "asiodevice/AsioDeviceEvents.h"
#include "asiodevice/AsioSampleFormat.h"
#include "driverlink/IAsio.h"

namespace headset::asiodevice {

class MyASIOAudioIODeviceType;

class MyASIOAudioIODevice final : public juce::AudioIODevice,
                                  private juce::Timer,
                                  private asiodevice::AsioDeviceEvents {
public:
    static constexpr int kResetDelayMs = 500;
    static constexpr int kFirstCallbackWaitMs = 3000;

    // Claims a callback slot and probes the engine. Without a free slot the
    // device stays without an engine and reports "No such device".
    MyASIOAudioIODevice(MyASIOAudioIODeviceType* owner, const juce::String& deviceName);
    ~MyASIOAudioIODevice() override;

    juce::StringArray getOutputChannelNames() override { return outputChannelNames; }
    juce::StringArray getInputChannelNames() override { return inputChannelNames; }
    juce::Array<double> getAvailableSampleRates() override { return sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return bufferSizes; }
    int getDefaultBufferSize() override { return static_cast<int>(preferredBufferSize); }
    juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                      int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return deviceIsOpen || insideControlPanel; }
    void start(juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return engine != nullptr && currentCallback != nullptr; }
    juce::String getLastError() override { return error; }
    int getCurrentBufferSizeSamples() override { return currentBlockSize; }
    double getCurrentSampleRate() override { return currentSampleRate; }
    int getCurrentBitDepth() override { return currentBitDepth; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return static_cast<int>(outputLatency); }
    int getInputLatencyInSamples() override { return static_cast<int>(inputLatency); }
    bool hasControlPanel() const override { return true; }
    bool showControlPanel() override;
    int getXRunCount() const noexcept override { return xruns.load(); }

    // The reset path, as a reset request would start it (tests, and the
    // engine's notices through the callback slot).
    void requestReset() { startTimer(kResetDelayMs); }
    bool resetPending() const { return isTimerRunning(); }

private:
    using AsioLong = driverlink::AsioLong;

    // AsioDeviceEvents, from the callback slot.
    void bufferSwitch(AsioLong half) override;
    AsioLong asioMessage(AsioLong selector, AsioLong value) override;
    void sampleRateChanged(driverlink::ASIOSampleRate) override { requestReset(); }

    void timerCallback() override;

    // Loading and probing (constructor, and open() without an engine).
    juce::String loadAndProbeEngine();
    bool loadEngine();
    void releaseEngine();
    juce::String initEngine();
    void createProbeBuffers();

    // Lists and settings read from the engine.
    void updateSampleRates();
    void reloadChannelNames();
    AsioLong refreshBufferSizes();
    int chooseBufferSize(int requested);
    void addBufferSizes();
    double engineSampleRate() const;
    void setEngineSampleRate(double rate);
    void updateClockSources();
    void readLatencies();

    // The steps of open() after the engine is there.
    void settleRateAndBlockSize(double sampleRate, int bufferSizeSamples);
    void reserveBufferList();
    void restartEngine(); // after the engine asked for a reset
    void abandonOpen();   // a step failed: everything closed, the error kept

    // Buffers of the open device.
    int listActiveBuffers(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels);
    juce::String createIoBuffers(int count);
    void disposeBuffers();
    void processBuffer(AsioLong half);

    juce::WeakReference<MyASIOAudioIODeviceType> owner;
    const int slot;

    // Message thread only, unless noted.
    driverlink::IASIO* engine = nullptr;
    driverlink::ASIOCallbacks callbacks{};
    juce::String error;
    AsioLong totalInputs = 0, totalOutputs = 0;
    juce::StringArray inputChannelNames, outputChannelNames;
    juce::Array<double> sampleRates;
    juce::Array<int> bufferSizes;
    AsioLong inputLatency = 0, outputLatency = 0;
    AsioLong minBufferSize = 0, maxBufferSize = 0, preferredBufferSize = 0, bufferGranularity = 0;
    std::vector<driverlink::ASIOClockSource> clocks;
    int numClockSources = 0;
    int currentBlockSize = 0;
    int currentBitDepth = 16;
    double currentSampleRate = 0;
    juce::BigInteger activeInputs, activeOutputs;
    bool deviceIsOpen = false, buffersCreated = false, needToReset = false;
    bool insideControlPanel = false, usePreferredSize = false;

    // Built by open() before the engine starts, read by the stream thread
    // while it runs: the buffer list (inputs first), per-channel formats and
    // the float channels handed to the callback.
    std::vector<driverlink::ASIOBufferInfo> bufferInfos;
    std::vector<asiodevice::AsioSampleFormat> inputFormats, outputFormats;
    std::vector<float> floatSpace;
    std::vector<float*> inputChannels, outputChannels;
    int numActiveInputs = 0, numActiveOutputs = 0;
    bool postOutput = true;

    // Shared with the stream thread.
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* currentCallback = nullptr; // guarded by callbackLock
    std::atomic<bool> isStarted{false};
    std::atomic<bool> calledBack{false};
    std::atomic<int> xruns{0};

    JUCE_DECLARE_NON_COPYABLE(MyASIOAudioIODevice)
};

} // namespace headset::asiodevice
