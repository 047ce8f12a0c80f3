#include "driverlink/MyAsio.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "driverlink/AsioClassId.h"
#include "driverlink/ControlPathFinder.h"
#include "platform/DeviceHandle.h"
#include "platform/MessageBox.h"
#include "platform/MillisecondClock.h"
#include "platform/SchedulingPriority.h"
#include "platform/ThreadName.h"
#include "protocol/ControlCodes.h"
#include "protocol/WireBuffer.h"

namespace headset::driverlink {

using protocol::LinkCommand;
using protocol::NtStatus;

namespace {

constexpr auto kWatchCancelGrace = std::chrono::milliseconds(1000);
// The device state is asked again after this long without a wake-up. What
// ends a link (unplug, host gone, release) wakes the thread at once; only a
// device stopped in place shows no earlier than this.
constexpr auto kLivenessSafetyNet = std::chrono::milliseconds(1000);

uint32_t word(const uint8_t* bytes, size_t n) {
    return protocol::WireReader(bytes, 4 * (n + 1)).wordOr(n, 0);
}

} // namespace

CUnknown* MyAsio::createInstance(IUnknown* outer, HRESULT* status) {
    return new (std::nothrow) MyAsio(outer, status);
}

MyAsio::MyAsio(IUnknown* outer, HRESULT* status)
    : CUnknown("MyAsio", outer), capture_(kFifoBytes), playback_(kFifoBytes) {
    const size_t samples = 2 * kChannels * kHalfSamples;
    inputs_ = std::make_unique<int16_t[]>(samples);
    outputs_ = std::make_unique<int16_t[]>(samples);
    request_ = std::make_unique<uint8_t[]>(kExchangeBytes);
    response_ = std::make_unique<uint8_t[]>(kExchangeBytes);
    scratch_ = std::make_unique<uint8_t[]>(kExchangeBytes);
    if (status && (!dataEvent_.valid() || !livenessWake_.valid())) *status = E_FAIL;
}

MyAsio::~MyAsio() { closeLink(); }

// ---- IUnknown ----------------------------------------------------------

HRESULT MyAsio::QueryInterface(const GUID& iid, void** object) { return owner()->QueryInterface(iid, object); }
ULONG MyAsio::AddRef() { return owner()->AddRef(); }
ULONG MyAsio::Release() { return owner()->Release(); }

HRESULT MyAsio::nonDelegatingQueryInterface(const GUID& iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == kMyAsioClassId) {
        *object = static_cast<IASIO*>(this);
        AddRef();
        return S_OK;
    }
    return CUnknown::nonDelegatingQueryInterface(iid, object);
}

// ---- link set-up and tear-down ------------------------------------------

ASIOBool MyAsio::init(void*) {
    // A second init starts from a fresh link rather than leaking the first.
    closeLink();
    if (!dataEvent_.valid() || !livenessWake_.valid()) return ASIOFalse;
    livenessWake_.tryWait(); // the wake-up of the previous link's release

    ControlPathFinder::PathBuffer path;
    if (!ControlPathFinder::find(path)) return ASIOFalse;
    handle_ = platform::DeviceHandle::open(path, platform::IoMode::Overlapped);
    if (!handle_) return ASIOFalse;

    // The event's handle in bytes 8-15: the 32-bit value and its sign extension.
    uint8_t open[kLinkOpenBytes] = {};
    uint8_t opened[kLinkOpenBytes] = {};
    protocol::WireWriter w(open, sizeof open);
    w.word(0, static_cast<uint32_t>(LinkCommand::LINK_OPEN));
    const int32_t handleValue = static_cast<int32_t>(dataEvent_.handleValue());
    w.u32(8, static_cast<uint32_t>(handleValue));
    w.u32(12, handleValue < 0 ? 0xFFFFFFFFu : 0u);
    if (!protocol::isSuccess(handle_->control(protocol::IOCTL_ASIO_LINK, open, sizeof open, opened, sizeof opened,
                                              &dataEvent_))) {
        handle_->close();
        handle_.reset();
        return ASIOFalse;
    }
    token_ = word(opened, 0);
    sampleRate_ = static_cast<AsioLong>(word(opened, 1));
    bitsPerSample_ = static_cast<AsioLong>(word(opened, 2));
    linkChannels_ = static_cast<AsioLong>(word(opened, 3));
    bufferFrames_ = kBufferFrames; // the driver's "asiobuf" (word 4) is not ours to follow

    // Every LINK_READ of this link is the same 16 bytes: command, token, two zero words.
    std::memset(readRequest_, 0, sizeof readRequest_);
    protocol::WireWriter read(readRequest_, sizeof readRequest_);
    read.word(0, static_cast<uint32_t>(LinkCommand::LINK_READ));
    read.word(1, token_);

    // The watch stays pending for the life of the link: its cancellation is
    // how the driver learns that we went away.
    std::memset(watchRequest_, 0, sizeof watchRequest_);
    protocol::WireWriter watch(watchRequest_, sizeof watchRequest_);
    watch.word(0, static_cast<uint32_t>(LinkCommand::LINK_WATCH));
    watch.word(1, token_);
    handle_->start(watch_, protocol::IOCTL_ASIO_LINK, watchRequest_, sizeof watchRequest_, watchResponse_,
                   sizeof watchResponse_);

    livenessStop_ = false;
    try {
        livenessThread_ = std::thread([this] { livenessLoop(); });
    } catch (...) {
        closeLink();
        return ASIOFalse;
    }
    platform::nameThread(livenessThread_, "asio-liveness");
    return ASIOTrue;
}

bool MyAsio::sendLinkCommand(uint32_t command) {
    uint8_t request[kLinkCommandBytes] = {};
    uint8_t response[kLinkCommandBytes] = {};
    protocol::WireWriter w(request, sizeof request);
    w.word(0, command);
    w.word(1, token_);
    return protocol::isSuccess(handle_->control(protocol::IOCTL_ASIO_LINK, request, sizeof request, response, sizeof response));
}

void MyAsio::closeLink() {
    livenessStop_ = true;
    livenessWake_.signal();
    if (livenessThread_.joinable()) livenessThread_.join();
    if (running_.exchange(false)) {
        sendLinkCommand(static_cast<uint32_t>(LinkCommand::LINK_STOP));
        stopStreaming();
    }
    if (!handle_) return;
    if (handle_->isOpen()) sendLinkCommand(static_cast<uint32_t>(LinkCommand::LINK_CLOSE));
    if (watch_.inFlight()) {
        handle_->cancel(watch_);
        // Closing the handle below finishes it in any case; the grace only
        // lets the driver run its cancel routine first.
        watch_.waitFor(kWatchCancelGrace);
    }
    handle_->close();
    watch_.wait();
    handle_.reset();
}

void MyAsio::stopStreaming() {
    streamStop_ = true;
    dataEvent_.signal();
    // A host that stops from inside a callback runs on the stream thread:
    // it ends when the callback returns, and the next start or release joins it.
    if (streamThread_.joinable() && streamThread_.get_id() != std::this_thread::get_id()) streamThread_.join();
}

// ---- liveness -------------------------------------------------------------

void MyAsio::livenessLoop() {
    uint8_t request[kControlBytes] = {};
    uint8_t response[kControlBytes];
    protocol::WireWriter w(request, sizeof request);
    w.word(0, static_cast<uint32_t>(protocol::ControlFamily::CONTROL_GET));
    w.word(1, static_cast<uint32_t>(protocol::GetCommand::GET_DEVICE_STATE));
    while (!livenessStop_) {
        // Woken by the watch's completion (the driver cancels it at unplug,
        // the connection ends with the host) and by release; the time-out
        // is only the safety net for a device stopped in place.
        livenessWake_.waitFor(kLivenessSafetyNet);
        if (livenessStop_) return;
        std::memset(response, 0, sizeof response);
        const NtStatus status = handle_->control(protocol::IOCTL_CONTROL, request, sizeof request, response, sizeof response);
        const auto stopped = static_cast<int32_t>(word(response, 6));
        if (!protocol::isSuccess(status) || stopped > 0) {
            // Gone or stopped: the stream thread's next read fails and asks the host for a reset.
            handle_->close();
            return;
        }
    }
}

// ---- streaming --------------------------------------------------------------

ASIOError MyAsio::start() {
    if (running_) return ASE_OK;
    if (!handle_) return ASE_NotPresent;                // never initialised: no link to start
    if (streamThread_.joinable()) streamThread_.join(); // ended on its own after a failed read
    capture_.clear();
    timeStampNs_ = 0;
    samplePosition_ = 0.0;
    streamStop_ = false;
    running_ = true;
    try {
        streamThread_ = std::thread([this] { streamLoop(); });
    } catch (...) {
        running_ = false;
        return ASE_NoMemory;
    }
    platform::nameThread(streamThread_, "asio-stream");
    platform::raiseProcessToRealtimeClass();
    platform::raiseThreadToTimeCritical(streamThread_);
    // Completions of the stream thread's requests arrive on the handle's service thread.
    handle_->raiseServicePriority();
    sendLinkCommand(static_cast<uint32_t>(LinkCommand::LINK_START));
    return ASE_OK;
}

ASIOError MyAsio::stop() {
    if (!running_.exchange(false)) return ASE_OK;
    sendLinkCommand(static_cast<uint32_t>(LinkCommand::LINK_STOP));
    stopStreaming();
    return ASE_OK;
}

void MyAsio::streamLoop() {
    platform::raiseCurrentThreadToTimeCritical();
    currentHalf_ = 0;
    while (!streamStop_) {
        dataEvent_.wait();
        if (streamStop_) break;
        if (exchangePass() < 0) break;
    }
}

int16_t* MyAsio::inputBuffer(int half, int channel) const {
    return inputs_.get() + (static_cast<size_t>(half) * kChannels + channel) * kHalfSamples;
}

int16_t* MyAsio::outputBuffer(int half, int channel) const {
    return outputs_.get() + (static_cast<size_t>(half) * kChannels + channel) * kHalfSamples;
}

int MyAsio::exchangePass() {
    // Nothing is cleared per pass: the read request was written once at
    // init, and only the bytes the completion carried are read back (the
    // count is checked against them below).
    NtStatus status = handle_->start(streamRequest_, protocol::IOCTL_ASIO_LINK, readRequest_, sizeof readRequest_,
                                     response_.get(), kExchangeBytes);
    if (status == NtStatus::Pending) status = streamRequest_.wait();
    if (!protocol::isSuccess(status)) {
        ASIOCallbacks* callbacks = callbacks_.load();
        if (callbacks && callbacks->asioMessage) callbacks->asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
        return -1;
    }

    // A count the driver cannot have meant (beyond one read, beyond what
    // came back, or not whole frames) is dropped rather than trusted.
    const uint32_t returned = streamRequest_.bytesReturned();
    const uint32_t count = returned >= 4 ? word(response_.get(), 0) : 0;
    const bool plausible = count <= protocol::kLinkReadMaxBytes && count + 4 <= returned && count % kFrameBytes == 0;
    if (count > 0 && plausible) capture_.append(response_.get() + 4, count); // a full FIFO drops the block

    if (capture_.empty()) return 0;
    playback_.clear();
    uint8_t* scratch = scratch_.get();
    while (capture_.size() >= kHostBufferBytes) {
        capture_.take(scratch, kHostBufferBytes);
        for (int f = 0; f < kBufferFrames; ++f)
            for (int k = 0; k < kChannels; ++k) {
                const uint8_t* s = scratch + f * kFrameBytes + 2 * k;
                inputBuffer(currentHalf_, k)[f] = static_cast<int16_t>(s[0] | (s[1] << 8));
            }
        ASIOCallbacks* callbacks = callbacks_.load();
        if (running_ && callbacks && callbacks->bufferSwitch) {
            timeStampNs_ = static_cast<uint64_t>(platform::millisecondClock()) * 1000000u;
            callbacks->bufferSwitch(currentHalf_, ASIOTrue);
            samplePosition_ = samplePosition_.load() + kBufferFrames;
        }
        for (int f = 0; f < kBufferFrames; ++f)
            for (int k = 0; k < kChannels; ++k) {
                const auto v = static_cast<uint16_t>(outputBuffer(currentHalf_, k)[f]);
                uint8_t* d = scratch + f * kFrameBytes + 2 * k;
                d[0] = static_cast<uint8_t>(v);
                d[1] = static_cast<uint8_t>(v >> 8);
            }
        playback_.append(scratch, kHostBufferBytes);
        currentHalf_ ^= 1;
    }
    writePlayback();
    return 0;
}

void MyAsio::writePlayback() {
    // One pass rarely holds more than four host buffers, well under one
    // request's limit; larger amounts go out in several requests.
    constexpr size_t kMaxPayload = protocol::kLinkWriteMaxBytes - protocol::kLinkWriteMaxBytes % kFrameBytes;
    size_t offset = 0;
    while (offset < playback_.size()) {
        const size_t m = std::min(playback_.size() - offset, kMaxPayload);
        protocol::WireWriter w(request_.get(), kExchangeBytes);
        w.word(0, static_cast<uint32_t>(LinkCommand::LINK_WRITE));
        w.word(1, token_);
        w.word(2, static_cast<uint32_t>(m));
        w.word(3, 0);
        w.bytes(protocol::kLinkWriteHeaderBytes, playback_.data() + offset, m);
        const auto length = static_cast<uint32_t>(std::max(protocol::kLinkMinInput, protocol::kLinkWriteHeaderBytes + m));
        // Nothing waits for the write: a failed write loses this block only,
        // and a closed link shows at the next read. So it asks for no
        // completion, which would only wake the connection's receiving
        // thread once more a block. The request goes out in order before the
        // next read on the same connection, and its buffer is free again as
        // soon as it is sent.
        handle_->post(protocol::IOCTL_ASIO_LINK, request_.get(), length);
        offset += m;
    }
    playback_.clear();
}

// ---- the rest of IASIO -----------------------------------------------------

void MyAsio::getDriverName(char* name) {
    if (name) std::memcpy(name, kDriverName, std::strlen(kDriverName) + 1);
}

AsioLong MyAsio::getDriverVersion() { return kDriverVersion; }

void MyAsio::getErrorMessage(char* text) {
    if (text) std::memcpy(text, errorText_, std::strlen(errorText_) + 1);
}

ASIOError MyAsio::getChannels(AsioLong* inputs, AsioLong* outputs) {
    if (!inputs || !outputs) return ASE_InvalidParameter;
    *inputs = kChannels;
    *outputs = kChannels;
    return ASE_OK;
}

ASIOError MyAsio::getLatencies(AsioLong* input, AsioLong* output) {
    if (!input || !output) return ASE_InvalidParameter;
    *input = kInputLatency;
    *output = kOutputLatency;
    return ASE_OK;
}

ASIOError MyAsio::getBufferSize(AsioLong* minimum, AsioLong* maximum, AsioLong* preferred, AsioLong* granularity) {
    if (!minimum || !maximum || !preferred || !granularity) return ASE_InvalidParameter;
    *minimum = *maximum = *preferred = bufferFrames_;
    *granularity = 0;
    return ASE_OK;
}

ASIOError MyAsio::canSampleRate(ASIOSampleRate rate) {
    return rate == static_cast<ASIOSampleRate>(sampleRate_) ? ASE_OK : ASE_NoClock;
}

ASIOError MyAsio::getSampleRate(ASIOSampleRate* rate) {
    if (!rate) return ASE_InvalidParameter;
    *rate = sampleRate_;
    return ASE_OK;
}

// The rate belongs to the driver (SET_SAMPLE_RATE on the control path).
ASIOError MyAsio::setSampleRate(ASIOSampleRate rate) { return canSampleRate(rate); }

ASIOError MyAsio::getClockSources(ASIOClockSource* clocks, AsioLong* count) {
    if (!clocks || !count) return ASE_InvalidParameter;
    clocks[0] = ASIOClockSource{};
    clocks[0].index = 0;
    clocks[0].associatedChannel = -1;
    clocks[0].associatedGroup = -1;
    clocks[0].isCurrentSource = ASIOTrue;
    std::snprintf(clocks[0].name, sizeof clocks[0].name, "Internal");
    *count = 1;
    return ASE_OK;
}

ASIOError MyAsio::setClockSource(AsioLong index) { return index == 0 ? ASE_OK : ASE_NotPresent; }

ASIOSamples MyAsio::splitSamplePosition(double position) {
    constexpr double kTwoTo32 = 4294967296.0;
    const double high = std::floor(position / kTwoTo32);
    return ASIOSamples{static_cast<uint32_t>(high), static_cast<uint32_t>(position - high * kTwoTo32)};
}

ASIOError MyAsio::getSamplePosition(ASIOSamples* position, ASIOTimeStamp* stamp) {
    if (!position || !stamp) return ASE_InvalidParameter;
    *position = splitSamplePosition(samplePosition_.load());
    const uint64_t ns = timeStampNs_.load();
    stamp->hi = static_cast<uint32_t>(ns >> 32);
    stamp->lo = static_cast<uint32_t>(ns);
    return ASE_OK;
}

ASIOError MyAsio::getChannelInfo(ASIOChannelInfo* info) {
    if (!info || info->channel < 0 || info->channel >= kChannels) return ASE_InvalidParameter;
    switch (bitsPerSample_) {
        case 16: info->type = ASIOSTInt16LSB; break;
        case 24: info->type = ASIOSTInt24LSB; break;
        case 32: info->type = ASIOSTInt32LSB; break;
        default: return ASE_InvalidParameter;
    }
    info->isActive = ASIOTrue;
    info->channelGroup = 0;
    std::snprintf(info->name, sizeof info->name, "Channel %d", static_cast<int>(info->channel));
    return ASE_OK;
}

ASIOError MyAsio::createBuffers(ASIOBufferInfo* infos, AsioLong count, AsioLong, ASIOCallbacks* callbacks) {
    if (!infos || count <= 0) return ASE_InvalidParameter;
    AsioLong inputs = 0, outputs = 0;
    for (AsioLong i = 0; i < count; ++i) (infos[i].isInput ? inputs : outputs) += 1;
    // Six channels each way; more entries than that have no buffers to get.
    if (inputs > kChannels || outputs > kChannels) return ASE_InvalidMode;
    callbacks_ = callbacks;
    AsioLong nextInput = 0, nextOutput = 0;
    for (AsioLong i = 0; i < count; ++i) {
        const bool input = infos[i].isInput != ASIOFalse;
        const int channel = input ? nextInput++ : nextOutput++;
        for (int half = 0; half < 2; ++half)
            infos[i].buffers[half] = input ? inputBuffer(half, channel) : outputBuffer(half, channel);
    }
    return ASE_OK;
}

ASIOError MyAsio::disposeBuffers() { return ASE_OK; }

ASIOError MyAsio::controlPanel() {
    platform::showMessageBox("提示", "Version v1.1");
    return ASE_NotPresent;
}

ASIOError MyAsio::future(AsioLong selector, void*) {
    switch (selector) {
        case kAsioEnableTimeCodeRead: timeCode_ = true; return ASE_SUCCESS;
        case kAsioDisableTimeCodeRead: timeCode_ = false; return ASE_SUCCESS;
        case kAsioSetInputMonitor:
        case kAsioCanInputMonitor:
        case kAsioCanTimeInfo:
        case kAsioCanTimeCode: return ASE_SUCCESS;
        default: return ASE_NotPresent;
    }
}

ASIOError MyAsio::outputReady() { return ASE_NotPresent; }

} // namespace headset::driverlink
