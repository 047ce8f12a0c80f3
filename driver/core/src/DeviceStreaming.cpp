/*
 * Owns a device's streaming objects: the mixer, the playback and capture engines, both filter
 * factories and the render and capture pin slots. createEngines builds both engines once and hands
 * the playback engine to the mixer. startEngines and stopEngines run under engineLock_. The main
 * filter is chosen by rate, and mainFilterRate_ both records that rate and gates pin creation,
 * with zero meaning there is no main filter. Each direction allows one open pin at a time, tracked
 * by a flag that the pin's deleter clears.
 */
#include "core/DeviceStreaming.h"

#include "core/CaptureEngine.h"
#include "core/DeviceContext.h"
#include "core/Mixer.h"
#include "core/PlaybackEngine.h"
#include "core/StreamPin.h"
#include "core/Driver.h"
#include "core/ks/DataIntersection.h"
#include "protocol/Pins.h"

#include <cstdio>

namespace headset::driver {

using protocol::NtStatus;

DeviceStreaming::DeviceStreaming(DeviceContext& device)
    : device_(device), mixer_(std::make_unique<Mixer>(device, renderSlot_, captureSlot_)) {}

DeviceStreaming::~DeviceStreaming() {
    stopEngines();
    // The mixer is told it has no playback engine only after both engines have stopped.
    if (mixer_) mixer_->setPlaybackEngine(nullptr);
}

void DeviceStreaming::createEngines() {
    std::lock_guard<std::mutex> guard(engineLock_);
    // Engines are made once; a later call keeps the existing pair.
    if (capture_) return;
    const StreamingPipes& pipes = device_.pipes();
    playback_ = std::make_unique<PlaybackEngine>(device_, *mixer_, pipes.outPresent, pipes.outAddress,
                                                 pipes.outMaxPacket);
    capture_ = std::make_unique<CaptureEngine>(device_, *mixer_, pipes.inPresent, pipes.inAddress, pipes.inMaxPacket);
    mixer_->setPlaybackEngine(playback_.get());
}

void DeviceStreaming::startEngines() {
    std::lock_guard<std::mutex> guard(engineLock_);
    // Single-interface devices never start their engines.
    if (!capture_ || device_.singleInterface()) return;
    capture_->start();
    playback_->start();
    // engineStarts_ counts transitions into running, so a second start while already running adds
    // nothing.
    if (!enginesRunning_.exchange(true)) ++engineStarts_;
}

void DeviceStreaming::stopEngines() {
    std::lock_guard<std::mutex> guard(engineLock_);
    if (capture_) capture_->stop();
    if (playback_) playback_->stop();
    enginesRunning_ = false;
}

std::string DeviceStreaming::instanceId() const {
    const DeviceProperties& p = device_.properties();
    // Without a stored instance id, one is built from the vendor and product ids and the device
    // key name, or 0001 when that name is empty.
    if (!p.instanceId.empty()) return p.instanceId;
    char id[64];
    std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X\\%s", device_.vendorId(), device_.productId(),
                  p.deviceKeyName.empty() ? "0001" : p.deviceKeyName.c_str());
    return id;
}

void DeviceStreaming::createControlFilter() {
    if (controlFactory_) return; // created once, at the first start
    auto factory = std::make_unique<ks::FilterFactory>(ks::controlFilterDescriptor());
    // Interfaces are enabled only if creation succeeded. The factory is kept and controlFilter_ is
    // set either way, so a failed create is not tried again.
    if (factory->create(device_.driver().registry(), instanceId()) == NtStatus::Success) factory->enableInterfaces();
    controlFactory_ = std::move(factory);
    controlFilter_ = true;
}

void DeviceStreaming::createMainFilter(int32_t rate) {
    const ks::FilterDescriptor* descriptor = ks::mainFilterDescriptor(rate);
    // A rate with no descriptor leaves the current factory and rate untouched.
    if (!descriptor) return;
    if (mainFactory_) mainFactory_->disableInterfaces();
    auto factory = std::make_unique<ks::FilterFactory>(*descriptor);
    if (factory->create(device_.driver().registry(), instanceId()) == NtStatus::Success) factory->enableInterfaces();
    mainFactory_ = std::move(factory);
    mainFilterRate_ = rate;
}

void DeviceStreaming::replaceMainFilter(int32_t rate) {
    // The old factory's interfaces go away before the new one's appear.
    if (mainFactory_) mainFactory_->disableInterfaces();
    mainFactory_.reset();
    // The rate stays zero if the new rate has no descriptor, so openPin then refuses every pin.
    mainFilterRate_ = 0;
    createMainFilter(rate);
}

void DeviceStreaming::disableFilters() {
    if (mainFactory_) mainFactory_->disableInterfaces();
    if (controlFactory_) controlFactory_->disableInterfaces();
}

std::shared_ptr<StreamPin> DeviceStreaming::openPin(uint32_t pinId, const uint8_t* format, size_t formatSize,
                                                    NtStatus& status) {
    const ks::FilterDescriptor* descriptor = ks::mainFilterDescriptor(mainFilterRate_.load());
    const ks::PinDescriptor* pin = descriptor ? descriptor->pin(pinId) : nullptr;
    if (!pin || !pin->isStreaming()) {
        // With no descriptor for the current rate there is no main filter, which is reported as an
        // invalid device request. A bad or non-streaming pin id is reported as an invalid
        // parameter.
        status = descriptor ? NtStatus::InvalidParameter : NtStatus::InvalidDeviceRequest;
        return nullptr;
    }
    ks::AudioFormat accepted{};
    status = ks::checkPinFormat(*pin, format, formatSize, accepted);
    if (status != NtStatus::Success) return nullptr;
    return openPin(pinId, status);
}

std::shared_ptr<StreamPin> DeviceStreaming::openPin(uint32_t pinId, NtStatus& status) {
    if (mainFilterRate_.load() == 0) {
        status = NtStatus::InvalidDeviceRequest;
        return nullptr;
    }
    std::atomic<bool>* open;
    StreamPin::Direction direction;
    PinSlot* slot;
    if (pinId == protocol::wireValue(protocol::PinId::Render)) {
        open = &renderPinOpen_;
        direction = StreamPin::Direction::Render;
        slot = &renderSlot_;
    } else if (pinId == protocol::wireValue(protocol::PinId::Capture)) {
        open = &capturePinOpen_;
        direction = StreamPin::Direction::Capture;
        slot = &captureSlot_;
    } else {
        status = NtStatus::InvalidParameter; // bridge pins have no instances
        return nullptr;
    }
    // exchange claims the direction atomically, so two concurrent opens cannot both succeed.
    if (open->exchange(true)) {
        status = NtStatus::InsufficientResources; // at most one instance
        return nullptr;
    }
    // The capture pin notifies the mixer on every registration, while the render pin notifies it
    // only when not resuming.
    auto onRegister = direction == StreamPin::Direction::Capture
                          ? +[](void* m, bool) { static_cast<Mixer*>(m)->onCapturePinRegistered(); }
                          : +[](void* m, bool resumed) {
                                if (!resumed) static_cast<Mixer*>(m)->onRenderPinRegistered();
                            };
    StreamPin* pin = new StreamPin(pinId, direction, *slot, onRegister, mixer_.get());
    status = NtStatus::Success;
    // The flag is cleared only after the pin is destroyed, so a new pin cannot claim the slot
    // while the old one still holds it.
    return std::shared_ptr<StreamPin>(pin, [open](StreamPin* p) {
        delete p; // leaves its slot first
        open->store(false);
    });
}

} // namespace headset::driver
