#pragma once
// The ASIO engine that lives inside the application: an IASIO object whose
// audio comes from the headset driver over IOCTL_ASIO_LINK.
//
// The driver's USB capture clock paces everything: after each block it
// appends capture frames to the link and signals our data event; the stream
// thread wakes, reads what the driver holds (LINK_READ), runs one host buffer
// switch per 240 whole frames and writes the host's output back
// (LINK_WRITE). A liveness thread polls the device every 50 ms and closes
// the control handle when it is gone or stopped, which makes the next read
// fail and the host get a reset request.
//
// Frames on the wire are six signed 16-bit little-endian samples; host
// channel k is wire channel k in both directions. Buffers are 16-bit
// samples, two halves per channel.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "driverlink/ByteFifo.h"
#include "driverlink/CUnknown.h"
#include "driverlink/IAsio.h"
#include "platform/AutoResetEvent.h"
#include "platform/IoRequest.h"
#include "protocol/ControlCodes.h"

namespace headset::platform {
class DeviceHandle;
}

namespace headset::driverlink {

class MyAsio : public IASIO, public CUnknown {
public:
    static constexpr AsioLong kChannels = 6;
    static constexpr AsioLong kInitialBufferFrames = 32;
    static constexpr AsioLong kBufferFrames = protocol::kLinkAnswerFrames; // one host buffer after init
    static constexpr AsioLong kInputLatency = 32;
    static constexpr AsioLong kOutputLatency = 64;
    static constexpr size_t kFrameBytes = 12;
    static constexpr size_t kHostBufferBytes = kBufferFrames * kFrameBytes; // 2880
    static constexpr size_t kHalfSamples = 3840;                            // 7680 bytes per channel and half
    static constexpr size_t kFifoBytes = 92160;
    static constexpr size_t kExchangeBytes = 46080;
    static constexpr size_t kLinkOpenBytes = 256;
    static constexpr size_t kWatchBytes = 512;
    static constexpr size_t kControlBytes = 128;
    static constexpr size_t kLinkCommandBytes = 16;
    static constexpr const char* kDriverName = "Brim Volta Q7 ASIO 32bit";
    static constexpr AsioLong kDriverVersion = 2;

    // The create function of the class factory's table.
    static CUnknown* createInstance(IUnknown* outer, HRESULT* status);

    MyAsio(IUnknown* outer, HRESULT* status);
    ~MyAsio() override; // the last Release: threads, link, watch, handle

    // IUnknown, delegated to the owner.
    HRESULT QueryInterface(const GUID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT nonDelegatingQueryInterface(const GUID& iid, void** object) override;

    // IASIO
    ASIOBool init(void* sysHandle) override;
    void getDriverName(char* name) override;
    AsioLong getDriverVersion() override;
    void getErrorMessage(char* text) override;
    ASIOError start() override;
    ASIOError stop() override;
    ASIOError getChannels(AsioLong* inputs, AsioLong* outputs) override;
    ASIOError getLatencies(AsioLong* input, AsioLong* output) override;
    ASIOError getBufferSize(AsioLong* minimum, AsioLong* maximum, AsioLong* preferred, AsioLong* granularity) override;
    ASIOError canSampleRate(ASIOSampleRate rate) override;
    ASIOError getSampleRate(ASIOSampleRate* rate) override;
    ASIOError setSampleRate(ASIOSampleRate rate) override;
    ASIOError getClockSources(ASIOClockSource* clocks, AsioLong* count) override;
    ASIOError setClockSource(AsioLong index) override;
    ASIOError getSamplePosition(ASIOSamples* position, ASIOTimeStamp* stamp) override;
    ASIOError getChannelInfo(ASIOChannelInfo* info) override;
    ASIOError createBuffers(ASIOBufferInfo* infos, AsioLong count, AsioLong bufferSize, ASIOCallbacks* callbacks) override;
    ASIOError disposeBuffers() override;
    ASIOError controlPanel() override;
    ASIOError future(AsioLong selector, void* opt) override;
    ASIOError outputReady() override;

    // A 64-bit count as the interface carries it: high and low 32 bits.
    static ASIOSamples splitSamplePosition(double position);

    bool timeCodeEnabled() const { return timeCode_.load(); }

private:
    int16_t* inputBuffer(int half, int channel) const;
    int16_t* outputBuffer(int half, int channel) const;

    void closeLink();     // everything init set up, in release order
    void stopStreaming(); // stop steps after "running" was cleared
    bool sendLinkCommand(uint32_t command);
    void livenessLoop();
    void streamLoop();
    // One wake-up's work; -1 when the link is gone and the thread must end.
    int exchangePass();
    void writePlayback();

    // Constant after init (set before the threads start).
    std::unique_ptr<platform::DeviceHandle> handle_;
    uint32_t token_ = 0;
    AsioLong sampleRate_ = 0;
    AsioLong bitsPerSample_ = 0;
    AsioLong linkChannels_ = 0;
    AsioLong bufferFrames_ = kInitialBufferFrames;
    uint8_t readRequest_[kLinkCommandBytes] = {}; // the LINK_READ request of this link

    platform::AutoResetEvent dataEvent_;
    std::unique_ptr<int16_t[]> inputs_; // [half][channel][kHalfSamples]
    std::unique_ptr<int16_t[]> outputs_;

    // Stream thread only while it runs; start resets them before it exists.
    int currentHalf_ = 0;
    ByteFifo capture_;
    ByteFifo playback_;
    std::unique_ptr<uint8_t[]> request_; // LINK_WRITE requests
    std::unique_ptr<uint8_t[]> response_;
    std::unique_ptr<uint8_t[]> scratch_;
    platform::IoRequest streamRequest_; // LINK_READ

    // Written by the stream thread, read by the host's thread.
    std::atomic<double> samplePosition_{0.0};
    std::atomic<uint64_t> timeStampNs_{0};

    std::atomic<ASIOCallbacks*> callbacks_{nullptr};
    std::atomic<bool> running_{false};
    std::atomic<bool> streamStop_{false};
    std::atomic<bool> livenessStop_{false};
    std::atomic<bool> timeCode_{false};
    std::thread streamThread_;
    std::thread livenessThread_;

    // Wakes the liveness thread: signalled when the watch finishes and at release.
    platform::AutoResetEvent livenessWake_;
    // The pending LINK_WATCH: kept until it has finished.
    platform::IoRequest watch_{&livenessWake_};
    uint8_t watchRequest_[kWatchBytes] = {};
    uint8_t watchResponse_[kWatchBytes] = {};

    char errorText_[128] = {};
};

} // namespace headset::driverlink
