#pragma once
// Keeps five isochronous IN requests circulating on the microphone endpoint.
// Every completed request that carried data drives one pass of the mixer; a
// successful request is sent again at once from its completion, a failed one
// goes idle and wakes the watchdog, which sends it again ~22 ms later.
#include <atomic>
#include <cstdint>

#include "core/IsoNode.h"
#include "kernel/KernelEvent.h"
#include "kernel/SystemThread.h"

namespace headset::driver {

class DeviceContext;
class Mixer;

class CaptureEngine {
public:
    static constexpr uint32_t kNodes = 5;
    static constexpr uint32_t kGatherBytes = 23040;
    static constexpr int kWatchdogPriority = 31;
    static constexpr int64_t kWatchdogPauseMs = 22;       // before an idle request is sent again
    static constexpr int64_t kWatchdogSafetyNetMs = 1000; // a look without a wake-up
    static constexpr unsigned kDrainMs = 200;

    // pipePresent false: the engine exists but never sends anything.
    CaptureEngine(DeviceContext& device, Mixer& mixer, bool pipePresent, uint8_t endpoint, uint32_t maxPacket);
    ~CaptureEngine();
    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    void start();
    void stop();
    bool started() const { return started_.load(); }
    size_t idleNodes() const { return idle_.count(); }
    size_t busyNodes() const { return busy_.count(); }
    uint64_t resubmittedByWatchdog() const { return watchdogResubmits_.load(); }

private:
    static void onComplete(kernel::UsbIsochronousTransfer& transfer, void* context);
    void complete(IsoNode& node);
    void build(IsoNode& node);
    void submitIdleNodes();
    void watchdog();

    DeviceContext& device_;
    Mixer& mixer_;
    const bool pipePresent_;
    const uint8_t endpoint_;
    IsoNode nodes_[kNodes];
    NodeList idle_;
    NodeList busy_;
    std::atomic<bool> started_{false};
    std::atomic<bool> watchdogStop_{false};
    // Both outlive every completion: the drain at stop waits for the
    // completions to leave the gate before the engine can be deleted.
    kernel::KernelEvent idleWake_; // a request went idle, or stop
    kernel::KernelEvent stopWake_{kernel::KernelEvent::Reset::Manual};
    CompletionGate completions_;
    kernel::SystemThread watchdogThread_;
    // Completion path only (one completion at a time reaches the mixer).
    uint8_t gather_[kGatherBytes];
    uint32_t packetSizes_[kernel::kMaxIsochronousPackets];
    std::atomic<uint64_t> watchdogResubmits_{0};
};

} // namespace headset::driver
