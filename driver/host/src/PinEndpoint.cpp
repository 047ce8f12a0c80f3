/*
 * Serves one connection's streaming pin. It opens the pin on the connection's device, moves the
 * pin's state and queues the client's frames on it, answering each request through the
 * connection's completion channel. A submitted frame is not answered at once: it stays in frames_,
 * keyed by its request id, until the pin ejects it. pump() then sends the answer, which holds the
 * filled bytes for capture or a consumed count for render. Closing, removal and destruction all go
 * through releasePin, which steps the pin down to Stop and answers every outstanding frame before
 * dropping the pin.
 */
#include "host/PinEndpoint.h"

#include <cstring>

#include "core/DeviceContext.h"
#include "core/ks/DataIntersection.h"
#include "core/ks/FilterDescriptor.h"
#include "host/Connection.h"
#include "host/PluggedDevice.h"
#include "protocol/PinWire.h"
#include "protocol/Pins.h"

namespace headset::host {

using protocol::NtStatus;
using protocol::host::PinMessage;

namespace {

// The wire message type sent back with each completion.
constexpr uint16_t type(PinMessage m) { return static_cast<uint16_t>(m); }

// The one format the pin streams at the main filter's current rate, as the
// intersection answers an offer of 16-bit stereo at that rate.
bool pinFormat(driver::DeviceContext& device, uint32_t pinId, uint8_t (&out)[protocol::host::kPinFormatBytes]) {
    const int32_t rate = device.streaming.mainFilterRate();
    const driver::ks::FilterDescriptor* filter = driver::ks::mainFilterDescriptor(rate);
    const driver::ks::PinDescriptor* pin = filter ? filter->pin(pinId) : nullptr;
    // Only a streaming pin has a format to report; returning false here leaves the caller's buffer
    // untouched.
    if (!pin || !pin->isStreaming()) return false;
    // The minimum and maximum rate are both the current rate, so the intersection can only pick
    // that one rate; at 48000 the offer is 48000..48000.
    const auto range = driver::ks::makeAudioRange(driver::ks::kStreamChannels, driver::ks::kStreamBitsPerSample,
                                                  static_cast<uint32_t>(rate), static_cast<uint32_t>(rate));
    size_t needed = 0;
    return driver::ks::intersectWithPin(*pin, range.data(), range.size(), out, sizeof out, needed) ==
           NtStatus::Success;
}

} // namespace

PinEndpoint::PinEndpoint(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

PinEndpoint::~PinEndpoint() { closePin(); }

PluggedDevice* PinEndpoint::device() const { return connection_->device().get(); }

void PinEndpoint::reply(uint16_t t, uint64_t id, NtStatus status, const uint8_t* output, size_t length) {
    connection_->sendCompletion(t, id, status, output, length);
}

void PinEndpoint::open(uint64_t id, uint32_t pinId, const std::vector<uint8_t>& format, uint32_t outputLength) {
    if (pin_) return reply(type(PinMessage::PinOpen), id, NtStatus::InvalidDeviceRequest);
    // Stays DeviceRemoved if run() never calls the lambda, which is the same sign noPin() reads as
    // the device being gone.
    NtStatus status = NtStatus::DeviceRemoved;
    uint8_t accepted[protocol::host::kPinFormatBytes] = {};
    bool haveFormat = false;
    // openPin and pinFormat run together inside the device context. A null pin_ after this leaves
    // the endpoint free for another open.
    connection_->device()->run([&](driver::DeviceContext& device) {
        pin_ = device.streaming.openPin(pinId, format.data(), format.size(), status);
        haveFormat = pinFormat(device, pinId, accepted);
    });
    // The accepted format goes back only when it was found and fits the client's output; otherwise
    // the answer carries the status alone.
    const size_t n = haveFormat && outputLength >= sizeof accepted ? sizeof accepted : 0;
    reply(type(PinMessage::PinOpen), id, status, accepted, n);
}

NtStatus PinEndpoint::noPin() const {
    // A connection whose device has gone (its pin closed under the client,
    // or never opened) reads as the device removed; otherwise the client
    // never opened a pin.
    if (removed_) return NtStatus::DeviceRemoved;
    // run() with an empty body serves only as a probe: it returns true while the device can still
    // run work.
    return connection_->device()->run([](driver::DeviceContext&) {}) ? NtStatus::InvalidDeviceRequest
                                                                     : NtStatus::DeviceRemoved;
}

void PinEndpoint::setState(uint64_t id, uint32_t state, uint32_t outputLength) {
    NtStatus status = NtStatus::InvalidDeviceRequest;
    if (!pin_)
        status = noPin();
    else if (state > protocol::wireValue(protocol::PinState::Run))
        status = NtStatus::InvalidParameter;
    else
        status = pin_->setState(static_cast<protocol::PinState>(state));
    uint8_t position[8] = {};
    // The byte position is read after the state change and reads as 0 with no pin. It is sent only
    // if the client's output has room for all 8 bytes.
    protocol::WireWriter(position, sizeof position).u64(0, pin_ ? pin_->bytePosition() : 0);
    // A stop ejects every queued frame: they go back before the answer.
    pump();
    reply(type(PinMessage::PinSetState), id, status, position, outputLength >= sizeof position ? sizeof position : 0);
}

void PinEndpoint::submit(uint64_t id, const std::vector<uint8_t>& input, uint32_t outputLength) {
    const uint16_t t = type(PinMessage::PinSubmit);
    if (!pin_) return reply(t, id, noPin());
    const bool render = pin_->direction() == driver::StreamPin::Direction::Render;
    // For capture, the client's output length sets the frame's size, since the pin fills the
    // buffer and its bytes go back in the answer.
    const size_t size = render ? input.size() : outputLength;
    // Render frames carry their bytes; capture frames only say their room.
    if ((!render && !input.empty()) || size == 0 ||
        size > protocol::host::kMaxPinFrameBytes || size % driver::StreamPin::kBlockAlign != 0)
        return reply(t, id, NtStatus::InvalidParameter);
    // A request id still in flight cannot be reused, because it is both the frame's cookie and the
    // key its answer is found by.
    if (frames_.count(id)) return reply(t, id, NtStatus::InvalidParameter);
    if (frames_.size() >= protocol::host::kMaxPinFramesInFlight) return reply(t, id, NtStatus::InsufficientResources);

    // The frame lives on the heap, so frame.data and &f->frame stay valid for the pin however
    // frames_ rearranges its entries.
    auto f = std::make_unique<HostFrame>();
    if (render)
        f->bytes = input;
    else
        f->bytes.assign(size, 0);
    f->frame.data = f->bytes.data();
    f->frame.size = static_cast<uint32_t>(size);
    f->frame.cookie = id;
    // On refusal the frame is freed here and answered at once. On acceptance no answer goes out
    // until pump or releasePin sees the frame ejected.
    if (!pin_->submit(&f->frame)) return reply(t, id, NtStatus::InsufficientResources);
    frames_[id] = std::move(f);
}

void PinEndpoint::returnFrame(uint64_t id, HostFrame& f, NtStatus status) {
    // done is clamped to size so the reply never reads past the frame's bytes.
    const uint32_t done = std::min(f.frame.done, f.frame.size);
    // Capture answers carry the filled bytes; render answers carry a 4-byte count of bytes
    // consumed. With no pin, the render form is used.
    if (pin_ && pin_->direction() == driver::StreamPin::Direction::Capture) {
        reply(type(PinMessage::PinSubmit), id, status, f.bytes.data(), done);
    } else {
        uint8_t consumed[4];
        protocol::WireWriter(consumed, sizeof consumed).u32(0, done);
        reply(type(PinMessage::PinSubmit), id, status, consumed, sizeof consumed);
    }
}

void PinEndpoint::pump() {
    if (!pin_) return;
    while (driver::StreamFrame* f = pin_->takeEjected()) {
        auto it = frames_.find(f->cookie);
        // An ejected frame with no entry has already been answered, so it is skipped.
        if (it == frames_.end()) continue;
        returnFrame(it->first, *it->second, NtStatus::Success);
        frames_.erase(it);
    }
}

void PinEndpoint::releasePin(NtStatus ejectedStatus, NtStatus queuedStatus) {
    if (!pin_) return;
    // The pin moves one state at a time; stopping ejects what is queued.
    for (protocol::PinState s : {protocol::PinState::Pause, protocol::PinState::Acquire, protocol::PinState::Stop})
        if (protocol::wireValue(pin_->state()) > protocol::wireValue(s)) pin_->setState(s);
    while (driver::StreamFrame* f = pin_->takeEjected()) {
        auto it = frames_.find(f->cookie);
        if (it == frames_.end()) continue;
        returnFrame(it->first, *it->second, ejectedStatus);
        frames_.erase(it);
    }
    // Frames the pin never ejected are still in frames_ and get queuedStatus. They are answered
    // before pin_ is reset, so returnFrame still sees the pin's direction.
    for (auto& [id, f] : frames_) returnFrame(id, *f, queuedStatus);
    pin_.reset();
    frames_.clear();
}

// A client close answers ejected frames as done and cancels the ones still queued.
void PinEndpoint::closePin() { releasePin(NtStatus::Success, NtStatus::Cancelled); }

void PinEndpoint::deviceRemoved() {
    // removed_ makes every later setState and submit on this endpoint answer DeviceRemoved,
    // whatever the device's probe says.
    removed_ = true;
    releasePin(NtStatus::DeviceRemoved, NtStatus::DeviceRemoved);
}

void PinEndpoint::close(uint64_t id) {
    // Closing with no pin still runs closePin, but reports InvalidDeviceRequest.
    const NtStatus status = pin_ ? NtStatus::Success : NtStatus::InvalidDeviceRequest;
    closePin();
    reply(type(PinMessage::PinClose), id, status);
}

} // namespace headset::host
