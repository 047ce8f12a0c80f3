#pragma once
// The streaming side of a device: the capture and playback engines and the
// kernel-streaming filters. The device lifecycle calls these steps at start,
// power changes, stop and the rate change; what they drive is built on top
// of the USB pipes found at start.
#include <atomic>
#include <cstdint>

namespace driver {

class DeviceContext;

class DeviceStreaming {
public:
    explicit DeviceStreaming(DeviceContext& device) : device_(device) {}
    DeviceStreaming(const DeviceStreaming&) = delete;
    DeviceStreaming& operator=(const DeviceStreaming&) = delete;

    // Start sequence step: engines for the pipes found (created once).
    void createEngines();
    void startEngines();
    void stopEngines();

    // Filters: the control filter exists from start to removal; the main
    // filter is created for the current rate and replaced on a rate change.
    void createControlFilter();
    void createMainFilter(int32_t rate);
    void replaceMainFilter(int32_t rate);

    bool enginesCreated() const { return enginesCreated_.load(); }
    bool enginesRunning() const { return enginesRunning_.load(); }
    bool controlFilterPresent() const { return controlFilter_.load(); }
    int32_t mainFilterRate() const { return mainFilterRate_.load(); }   // 0 = none
    uint32_t engineStarts() const { return engineStarts_.load(); }

private:
    DeviceContext& device_;
    std::atomic<bool> enginesCreated_{false};
    std::atomic<bool> enginesRunning_{false};
    std::atomic<bool> controlFilter_{false};
    std::atomic<int32_t> mainFilterRate_{0};
    std::atomic<uint32_t> engineStarts_{0};
};

} // namespace driver
