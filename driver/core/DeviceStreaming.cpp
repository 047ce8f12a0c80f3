/*
 * Owns a device's mixer, engines and pin slots, and serialises engine creation, start and stop
 * under one mutex. The engines are built once from the device's pipes, and the mixer is told about
 * the playback engine. Pins open only after a main filter rate is set, at most one instance per
 * direction.
 */
#include "core/DeviceStreaming.h"

#include "core/CaptureEngine.h"
#include "core/DeviceContext.h"
#include "core/Mixer.h"
#include "core/PlaybackEngine.h"
#include "core/StreamPin.h"

namespace driver {

using protocol::NtStatus;

DeviceStreaming::DeviceStreaming(DeviceContext& device)
    : device_(device), mixer_(std::make_unique<Mixer>(device, renderSlot_, captureSlot_)) {}

DeviceStreaming::~DeviceStreaming() {
    stopEngines();
    // playback_ is destroyed before mixer_, so the mixer's pointer to the playback engine is
    // cleared first.
    if (mixer_) mixer_->setPlaybackEngine(nullptr);
}

void DeviceStreaming::createEngines() {
    std::lock_guard<std::mutex> guard(engineLock_);
    // capture_ marks the engines as created, so a second call changes nothing.
    if (capture_) return;
    const StreamingPipes& pipes = device_.pipes();
    playback_ = std::make_unique<PlaybackEngine>(device_, *mixer_, pipes.outPresent, pipes.outAddress,
                                                 pipes.outMaxPacket);
    capture_ = std::make_unique<CaptureEngine>(device_, *mixer_, pipes.inPresent, pipes.inAddress, pipes.inMaxPacket);
    mixer_->setPlaybackEngine(playback_.get());
}

void DeviceStreaming::startEngines() {
    std::lock_guard<std::mutex> guard(engineLock_);
    if (!capture_ || device_.singleInterface()) return;
    capture_->start();
    playback_->start();
    // Counts only a change from stopped to running, so repeated starts count once.
    if (!enginesRunning_.exchange(true)) ++engineStarts_;
}

void DeviceStreaming::stopEngines() {
    std::lock_guard<std::mutex> guard(engineLock_);
    if (capture_) capture_->stop();
    if (playback_) playback_->stop();
    enginesRunning_ = false;
}

void DeviceStreaming::createControlFilter() { controlFilter_ = true; }

void DeviceStreaming::createMainFilter(int32_t rate) { mainFilterRate_ = rate; }

void DeviceStreaming::replaceMainFilter(int32_t rate) { mainFilterRate_ = rate; }

std::shared_ptr<StreamPin> DeviceStreaming::openPin(uint32_t pinId, NtStatus& status) {
    if (mainFilterRate_.load() == 0) {
        status = NtStatus::InvalidDeviceRequest;
        return nullptr;
    }
    std::atomic<bool>* open;
    StreamPin::Direction direction;
    PinSlot* slot;
    if (pinId == kRenderPinId) {
        open = &renderPinOpen_;
        direction = StreamPin::Direction::Render;
        slot = &renderSlot_;
    } else if (pinId == kCapturePinId) {
        open = &capturePinOpen_;
        direction = StreamPin::Direction::Capture;
        slot = &captureSlot_;
    } else {
        status = NtStatus::InvalidParameter;   // bridge pins have no instances
        return nullptr;
    }
    // The exchange claims the instance atomically; a second open fails until the first pin's
    // deleter clears the flag.
    if (open->exchange(true)) {
        status = NtStatus::InsufficientResources;   // at most one instance
        return nullptr;
    }
    // Only the capture pin gets a registration callback: a captureless lambda turned into a plain
    // function pointer by unary +, which casts its argument to Mixer.
    auto onRegister = direction == StreamPin::Direction::Capture
                          ? +[](void* m) { static_cast<Mixer*>(m)->onCapturePinRegistered(); }
                          : nullptr;
    StreamPin* pin = new StreamPin(pinId, direction, *slot, onRegister, mixer_.get());
    status = NtStatus::Success;
    // The deleter writes to this object's flag, so every pin must be released before this object
    // is destroyed. Clearing the flag after the delete keeps a new open from starting while the
    // old pin still holds its slot.
    return std::shared_ptr<StreamPin>(pin, [open](StreamPin* p) {
        delete p;   // leaves its slot first
        open->store(false);
    });
}

} // namespace driver
