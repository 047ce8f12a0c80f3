#pragma once
// An IASIO engine for device tests: answers from a settable script, keeps
// 16-bit buffers of its own, and while started calls bufferSwitch from its
// own thread every couple of milliseconds, filling every input with a fixed
// pattern first. The device under test makes engines through
// asiodevice::setAsioEngineMaker(&FakeAsioEngine::make); each engine takes
// the script as it is when made and logs its calls to a shared log.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driverlink/IAsio.h"

namespace headset::asiodevice_test {

struct FakeAsioScript {
    driverlink::ASIOBool initResult = driverlink::ASIOTrue;
    driverlink::ASIOError channelsResult = driverlink::ASE_OK;
    driverlink::ASIOError bufferSizeResult = driverlink::ASE_OK;
    driverlink::ASIOError createBuffersResult = driverlink::ASE_OK;
    driverlink::ASIOError startResult = driverlink::ASE_OK;
    bool callsBack = true;
    bool makeable = true; // false: the maker returns nullptr
    double rate = 48000.0;
    driverlink::AsioLong inputs = 6, outputs = 6, bufferFrames = 240;
    driverlink::ASIOSampleType sampleType = driverlink::ASIOSTInt16LSB;
    std::vector<int16_t> inputPattern; // played on every input, repeated; empty = silence
    // Called first thing on each engine thread (tests mark the audio thread with it).
    void (*onThreadStart)() = nullptr;
    // Called last thing on each engine thread, before the thread's own
    // teardown (which frees the thread's start record).
    void (*onThreadEnd)() = nullptr;
};

class FakeAsioEngine final : public driverlink::IASIO {
public:
    static FakeAsioScript script;
    static driverlink::IASIO* make();
    static std::vector<std::string> takeLog();
    static int liveEngines();
    // The engine made last (still alive), or nullptr.
    static FakeAsioEngine* latest();

    // The samples last written to output buffer entry `entry` (0 = first
    // output entry), from the half the device wrote last. Call while stopped.
    std::vector<int16_t> lastOutput(int outputEntry) const;
    int switches() const { return switches_.load(); }
    // Sends a message to the host from the engine's thread, as a driver would.
    driverlink::AsioLong sendMessage(driverlink::AsioLong selector, driverlink::AsioLong value);
    void notifyRateChange(double rate);

    driverlink::HRESULT QueryInterface(const driverlink::GUID&, void** object) override;
    driverlink::ULONG AddRef() override { return ++references_; }
    driverlink::ULONG Release() override;
    driverlink::ASIOBool init(void*) override;
    void getDriverName(char* name) override;
    driverlink::AsioLong getDriverVersion() override { return 1; }
    void getErrorMessage(char* text) override { text[0] = 0; }
    driverlink::ASIOError start() override;
    driverlink::ASIOError stop() override;
    driverlink::ASIOError getChannels(driverlink::AsioLong* inputs, driverlink::AsioLong* outputs) override;
    driverlink::ASIOError getLatencies(driverlink::AsioLong* input, driverlink::AsioLong* output) override;
    driverlink::ASIOError getBufferSize(driverlink::AsioLong* minimum, driverlink::AsioLong* maximum,
                                        driverlink::AsioLong* preferred, driverlink::AsioLong* granularity) override;
    driverlink::ASIOError canSampleRate(driverlink::ASIOSampleRate rate) override;
    driverlink::ASIOError getSampleRate(driverlink::ASIOSampleRate* rate) override;
    driverlink::ASIOError setSampleRate(driverlink::ASIOSampleRate rate) override;
    driverlink::ASIOError getClockSources(driverlink::ASIOClockSource* clocks, driverlink::AsioLong* count) override;
    driverlink::ASIOError setClockSource(driverlink::AsioLong) override { return driverlink::ASE_OK; }
    driverlink::ASIOError getSamplePosition(driverlink::ASIOSamples*, driverlink::ASIOTimeStamp*) override;
    driverlink::ASIOError getChannelInfo(driverlink::ASIOChannelInfo* info) override;
    driverlink::ASIOError createBuffers(driverlink::ASIOBufferInfo* infos, driverlink::AsioLong count,
                                        driverlink::AsioLong bufferSize, driverlink::ASIOCallbacks* callbacks) override;
    driverlink::ASIOError disposeBuffers() override;
    driverlink::ASIOError controlPanel() override { return driverlink::ASE_OK; }
    driverlink::ASIOError future(driverlink::AsioLong, void*) override { return driverlink::ASE_NotPresent; }
    driverlink::ASIOError outputReady() override { return driverlink::ASE_NotPresent; }

private:
    explicit FakeAsioEngine(const FakeAsioScript& s);
    ~FakeAsioEngine();
    void log(const std::string& entry);
    void run();

    const FakeAsioScript script_;
    std::atomic<driverlink::ULONG> references_{1};
    driverlink::ASIOCallbacks* callbacks_ = nullptr;
    std::vector<driverlink::ASIOBufferInfo> entries_;
    std::vector<std::vector<int16_t>> storage_; // [entry * 2 + half]
    int bufferFrames_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<int> switches_{0};
    int lastHalf_ = 0;
    std::thread thread_;
};

} // namespace headset::asiodevice_test
