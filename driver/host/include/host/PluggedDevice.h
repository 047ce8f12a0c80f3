#pragma once
// One software headset plugged into the host and the driver's device
// context on it, from plug and play's point of view: add (with the
// enumeration key plug and play would have made), start, and the two ways
// out: orderly removal and surprise removal.
//
// Requests reach the context only through run(), which holds a shared lock
// while the driver works on the request; leaving (remove / unplug) first
// closes the door with the exclusive lock, so no request is inside the
// driver when the context goes, and later requests find the device gone.
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/DeviceContext.h"
#include "core/Driver.h"
#include "headset/FrameClock.h"
#include "headset/HeadsetModel.h"
#include "headset/SoftwareHeadset.h"
#include "protocol/NtStatus.h"

namespace headset::host {

class PluggedDevice {
public:
    PluggedDevice(driver::Driver& driver, const softheadset::HeadsetModel& model, softheadset::FrameClock& clock,
                  softheadset::MicrophoneSource* microphone, softheadset::HeadphoneSink* headphones);
    ~PluggedDevice(); // orderly removal if still present
    PluggedDevice(const PluggedDevice&) = delete;
    PluggedDevice& operator=(const PluggedDevice&) = delete;

    // Device add and start. The instance id and the interface paths are
    // known after a successful start.
    protocol::NtStatus start();

    const std::string& instanceId() const { return properties_.instanceId; }
    // The display name the driver wrote into the device's enumeration key
    // at start (what device setup reports as its friendly name); empty
    // when it wrote none.
    std::string displayName();
    // Interface paths of the control filter and of the main filter (empty
    // for a filter the device does not have).
    std::vector<std::string> controlInterfaces();
    std::vector<std::string> mainInterfaces();

    // Runs fn(context) while the device is present; false when it is gone.
    template <typename F>
    bool run(F&& fn) {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        if (!context_ || closed_) return false;
        fn(*context_);
        return true;
    }

    // Leaving, in two steps so the host can cancel its clients' parked
    // requests and close their pins in between (the cancel routines still
    // need the context): closeDoor() waits for the requests inside the
    // driver and turns later ones away; finish*() tells the driver and frees
    // the context. context() stays valid until then, for the cancels.
    void unplugHeadset(); // surprise removal starts at the bus
    void closeDoor();
    void finishRemoval();         // orderly: settings saved, streaming stopped
    void finishSurpriseRemoval(); // after the headset vanished
    bool present() const { return context_ != nullptr; }

private:
    void releaseSourceAndSink();
    // One line on stdout about the streaming of the device that goes.
    void reportStatistics();

    driver::Driver& driver_;
    const softheadset::FrameClock& clock_;
    std::unique_ptr<softheadset::SoftwareHeadset> headset_;
    driver::DeviceProperties properties_;
    std::shared_mutex mutex_;
    std::unique_ptr<driver::DeviceContext> context_; // guarded by mutex_ (exclusive to change)
    bool closed_ = false;                            // guarded by mutex_
};

} // namespace headset::host
