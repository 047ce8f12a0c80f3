#pragma once
// The streaming side of a device: the mixer, the capture and playback
// engines, the pin slots and the streaming pins of the main filter. The
// device lifecycle calls these steps at start, power changes, stop and the
// rate change.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/PinSlot.h"
#include "core/ks/FilterFactory.h"
#include "protocol/NtStatus.h"

namespace headset::driver {

class DeviceContext;
class Mixer;
class CaptureEngine;
class PlaybackEngine;
class StreamPin;

class DeviceStreaming {
public:
    explicit DeviceStreaming(DeviceContext& device);
    ~DeviceStreaming();
    DeviceStreaming(const DeviceStreaming&) = delete;
    DeviceStreaming& operator=(const DeviceStreaming&) = delete;

    // Start sequence: the engines for the pipes found (created once).
    void createEngines();
    void startEngines();
    void stopEngines();

    // Filters: the control filter exists from start to removal; the main
    // filter is created for the current rate and replaced on a rate change.
    void createControlFilter();
    void createMainFilter(int32_t rate);
    void replaceMainFilter(int32_t rate);
    // Removal: every interface of the device goes away.
    void disableFilters();

    // A streaming pin of the main filter (protocol::PinId), at most one
    // instance each. Null with a status when there is no main filter, the
    // id is not a streaming pin, or the instance is taken.
    std::shared_ptr<StreamPin> openPin(uint32_t pinId, protocol::NtStatus& status);
    // The same, for a client that asks for a data format (a 104-byte
    // KSDATAFORMAT + WAVEFORMATEXTENSIBLE): refused with STATUS_NO_MATCH
    // unless it is the pin's own format.
    std::shared_ptr<StreamPin> openPin(uint32_t pinId, const uint8_t* format, size_t formatSize,
                                       protocol::NtStatus& status);

    // The registered filters (null when absent); passive level.
    const ks::FilterFactory* controlFactory() const { return controlFactory_.get(); }
    const ks::FilterFactory* mainFactory() const { return mainFactory_.get(); }
    std::string instanceId() const;

    bool enginesCreated() const { return capture_ != nullptr; }
    bool enginesRunning() const { return enginesRunning_.load(); }
    bool controlFilterPresent() const { return controlFilter_.load(); }
    int32_t mainFilterRate() const { return mainFilterRate_.load(); } // 0 = none
    uint32_t engineStarts() const { return engineStarts_.load(); }

    Mixer& mixer() { return *mixer_; }
    CaptureEngine* captureEngine() { return capture_.get(); }
    PlaybackEngine* playbackEngine() { return playback_.get(); }
    PinSlot& renderSlot() { return renderSlot_; }
    PinSlot& captureSlot() { return captureSlot_; }

private:
    DeviceContext& device_;
    PinSlot renderSlot_;
    PinSlot captureSlot_;
    std::unique_ptr<Mixer> mixer_;
    std::unique_ptr<CaptureEngine> capture_;
    std::unique_ptr<PlaybackEngine> playback_;
    std::unique_ptr<ks::FilterFactory> controlFactory_;
    std::unique_ptr<ks::FilterFactory> mainFactory_;
    std::mutex engineLock_; // serialises start and stop (passive level)
    std::atomic<bool> enginesRunning_{false};
    std::atomic<bool> controlFilter_{false};
    std::atomic<int32_t> mainFilterRate_{0};
    std::atomic<uint32_t> engineStarts_{0};
    std::atomic<bool> renderPinOpen_{false};
    std::atomic<bool> capturePinOpen_{false};
};

} // namespace headset::driver
