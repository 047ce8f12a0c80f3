/*
 * Stands for one software headset plugged into the driver. It builds the device's USB-style
 * hardware and instance ids from the headset model, adds and starts the device in the driver, and
 * later removes it, either in order or as a surprise. context_ is set only after a successful
 * start and is cleared by removal; mutex_ guards it together with closed_. Removal closes the
 * door, then finishes with a statistics line and detaches the microphone and headphones, which the
 * destructor also does for a device still started.
 */
#include "host/PluggedDevice.h"

#include <cctype>
#include <cstdio>

#include "core/DisplayNameWriter.h"
#include "core/Mixer.h"
#include "core/PlaybackEngine.h"
#include "core/ks/FilterFactory.h"

namespace headset::host {

namespace {

constexpr const char* kEnumRoot = "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Enum\\";

// The instance part of the id: the serial number's letters and digits, as
// the bus driver would report it; "0001" for a headset without one.
std::string instanceSuffix(const softheadset::HeadsetModel& model) {
    std::string s;
    // A null serial gives "0001". A serial of "AB-12 3" gives "AB123".
    for (const char* p = model.serialNumber; p && *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) s += *p;
    return s.empty() ? "0001" : s;
}

} // namespace

PluggedDevice::PluggedDevice(driver::Driver& driver, const softheadset::HeadsetModel& model, softheadset::FrameClock& clock,
                             softheadset::MicrophoneSource* microphone, softheadset::HeadphoneSink* headphones)
    : driver_(driver), clock_(clock), headset_(std::make_unique<softheadset::SoftwareHeadset>(model, clock)) {
    headset_->setMicrophoneSource(microphone);
    headset_->setHeadphoneSink(headphones);
    char vidPid[32];
    std::snprintf(vidPid, sizeof vidPid, "USB\\VID_%04X&PID_%04X", model.vendorId, model.productId);
    char revision[16];
    std::snprintf(revision, sizeof revision, "&REV_%04X", model.firmwareVersion);
    properties_.hardwareIds = {std::string(vidPid) + revision, vidPid};
    properties_.deviceKeyName = instanceSuffix(model);
    properties_.instanceId = std::string(vidPid) + "\\" + properties_.deviceKeyName;
}

PluggedDevice::~PluggedDevice() {
    // A device still started is removed in order here, with closeDoor first, as in a normal
    // removal.
    if (context_) {
        closeDoor();
        finishRemoval();
    }
    releaseSourceAndSink();
}

protocol::NtStatus PluggedDevice::start() {
    // Plug and play makes the device's enumeration key before the driver
    // sees the device; the driver writes the display name into it.
    std::unique_ptr<kernel::RegistryKey> key;
    // Opened with create set. Its status is not checked, and the key object is dropped at once.
    driver_.registry().openKey(kEnumRoot + properties_.instanceId, true, key);

    auto context = driver_.addDevice(*headset_, properties_);
    // A null context means the driver could not add the device.
    if (!context) return protocol::NtStatus::InsufficientResources;
    const protocol::NtStatus status = driver_.startDevice(*context);
    // A device that fails to start is removed again, so context_ stays null and a later removal
    // does nothing.
    if (status != protocol::NtStatus::Success) {
        driver_.removeDevice(*context);
        return status;
    }
    std::unique_lock<std::shared_mutex> lock(mutex_);
    context_ = std::move(context);
    // Reopens the door that an earlier closeDoor shut.
    closed_ = false;
    return status;
}

std::string PluggedDevice::displayName() {
    std::unique_ptr<kernel::RegistryKey> key;
    kernel::RegistryValue value;
    // A missing key, a missing value or a non-string type each give an empty name.
    if (driver_.registry().openKey(kEnumRoot + properties_.instanceId, false, key) != protocol::NtStatus::Success ||
        key->queryValue(driver::kDisplayNameValue, value) != protocol::NtStatus::Success ||
        value.type != kernel::RegistryValueType::String)
        return {};
    std::string name(value.data.begin(), value.data.end());
    // The stored string may carry its terminating NUL, so everything from the first NUL on is cut.
    if (const size_t end = name.find('\0'); end != std::string::npos) name.resize(end);
    return name;
}

std::vector<std::string> PluggedDevice::controlInterfaces() {
    std::vector<std::string> paths;
    run([&](driver::DeviceContext& c) {
        // Paths come back only while the device runs work and its factory has interfaces enabled;
        // otherwise the list is empty.
        if (const auto* f = c.streaming.controlFactory(); f && f->interfacesEnabled()) paths = f->interfacePaths();
    });
    return paths;
}

std::vector<std::string> PluggedDevice::mainInterfaces() {
    std::vector<std::string> paths;
    run([&](driver::DeviceContext& c) {
        if (const auto* f = c.streaming.mainFactory(); f && f->interfacesEnabled()) paths = f->interfacePaths();
    });
    return paths;
}

void PluggedDevice::unplugHeadset() { headset_->unplug(); }

void PluggedDevice::closeDoor() {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    closed_ = true;
}

void PluggedDevice::finishRemoval() {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    // A second removal, or one after a failed start, finds no context and returns.
    if (!context_) return;
    reportStatistics();
    driver_.removeDevice(*context_);
    context_.reset();
    releaseSourceAndSink();
}

void PluggedDevice::finishSurpriseRemoval() {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (!context_) return;
    reportStatistics();
    // Takes the same steps as finishRemoval, except that the driver is told of a surprise removal.
    driver_.surpriseRemoval(*context_);
    context_.reset();
    releaseSourceAndSink();
}

void PluggedDevice::reportStatistics() {
    // Callers hold mutex_ and have checked context_, which this dereferences.
    const driver::MixerStatistics mixer = context_->streaming.mixer().statistics();
    const softheadset::HeadsetStatistics usb = headset_->statistics();
    const driver::PlaybackEngine* playback = context_->streaming.playbackEngine();
    std::printf(
        "statistics %s: blocks mixed %llu, link blocks the application answered late %llu, "
        "link resynchronisations %llu (%llu frames dropped), link capture blocks dropped %llu, "
        "headphone blocks dropped %llu, silence requests %llu, "
        "usb frames without OUT packet %llu, without IN transfer %llu, frames the clock skipped %llu\n",
        properties_.instanceId.c_str(), static_cast<unsigned long long>(mixer.blocksMixed),
        static_cast<unsigned long long>(mixer.linkPlaybackMissing),
        static_cast<unsigned long long>(mixer.linkResyncs), static_cast<unsigned long long>(mixer.linkFramesDropped),
        static_cast<unsigned long long>(mixer.linkBlocksDropped),
        static_cast<unsigned long long>(mixer.headphoneBlocksDropped),
        static_cast<unsigned long long>(playback ? playback->silenceRequests() : 0),
        static_cast<unsigned long long>(usb.outUnderruns), static_cast<unsigned long long>(usb.inLostFrames),
        static_cast<unsigned long long>(clock_.framesSkipped()));
    // Flushed so the line appears at once, even when stdout goes to a pipe or a file.
    std::fflush(stdout);
}

void PluggedDevice::releaseSourceAndSink() {
    // The host hands the same microphone and headphones to the next headset.
    headset_->setMicrophoneSource(nullptr);
    headset_->setHeadphoneSink(nullptr);
}

} // namespace headset::host
