/*
 * Gives each test its own registry in a fresh temporary directory, a driver bound to the service
 * key, and a manual frame clock. plugIn then builds a software headset and starts a device context
 * on it. Requests travel through the driver's device-control entry carrying the fixture's handle
 * table, and replies are decoded into device or mixer state. Registry helpers read and write the
 * service key directly, and TearDown frees the device before the headset and the driver before the
 * hive, then deletes the directory.
 */
#include "DriverFixture.h"

#include <unistd.h>

#include "kernel/KernelLog.h"

namespace headset::drivertest {

// Handles start at 0x40 and step by 4, so the first three are 0x40, 0x44 and 0x48. Unknown handles
// resolve to nullptr.
uint64_t TestHandles::add(std::shared_ptr<kernel::KernelEvent> event) {
    const uint64_t h = next_;
    next_ += 4;
    events_[h] = std::move(event);
    return h;
}

std::shared_ptr<kernel::SignalTarget> TestHandles::referenceEvent(uint64_t handle) {
    auto it = events_.find(handle);
    return it == events_.end() ? nullptr : it->second;
}

// A word beyond the output reads as 0xDEADBEEF rather than 0, so a missing word does not pass for
// a real zero.
uint32_t Reply::word(size_t n) const { return protocol::WireReader(output.data(), output.size()).wordOr(n, 0xDEADBEEF); }

void DriverFixture::SetUp() {
    kernel::setKernelLogLevel(kernel::LogLevel::Error);
    // The pid and a per-process counter keep directory names apart across tests and across
    // concurrent test processes. remove_all clears any leftover with the same name.
    static int counter = 0;
    stateDir_ = std::filesystem::temp_directory_path() /
                ("driver-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(stateDir_);
    hive_ = std::make_unique<kernel::RegistryHive>(stateDir_.string());
    driver_ = std::make_unique<driver::Driver>(*hive_, kServiceKey);
    clock_ = std::make_unique<softheadset::FrameClock>(softheadset::FrameClock::Mode::Manual);
}

// The device is released before the headset it drives, and the driver before the hive it was built
// on.
void DriverFixture::TearDown() {
    device_.reset();
    headset_.reset();
    clock_.reset();
    driver_.reset();
    hive_.reset();
    std::filesystem::remove_all(stateDir_);
}

void DriverFixture::plugIn(const char* model) {
    const softheadset::HeadsetModel* m = softheadset::findHeadsetModel(model);
    ASSERT_NE(m, nullptr) << model;
    device_.reset(); // a device never outlives the headset it drives
    headset_ = std::make_unique<softheadset::SoftwareHeadset>(*m, *clock_);
    startDevice();
}

void DriverFixture::startDevice() {
    driver::DeviceProperties props;
    // These ids are the same for every model plugged in.
    props.hardwareIds = {"USB\\VID_3A7E&PID_0000&REV_0100", "USB\\VID_3A7E&PID_0000"};
    props.deviceKeyName = "0001";
    // usbOverride_ lets a test put its own bus device in place of the headset.
    device_ = driver_->addDevice(usbOverride_ ? *usbOverride_ : static_cast<kernel::UsbDevice&>(*headset_), props);
    ASSERT_EQ(driver_->startDevice(*device_), NtStatus::Success);
}

void DriverFixture::unplugDevice() {
    driver_->removeDevice(*device_);
    device_.reset();
}

void DriverFixture::restartDevice() {
    unplugDevice();
    startDevice();
}

// The output is zero-filled to outputSize. Pending counts as a failure because the IoRequest is
// local and is gone when send returns.
Reply DriverFixture::send(uint32_t code, const std::vector<uint8_t>& input, size_t outputSize) {
    Reply r;
    r.output.assign(outputSize, 0);
    kernel::IoRequest request(code, input.data(), input.size(), r.output.data(), r.output.size(), &handles_);
    r.status = driver_->deviceControl(*device_, request);
    EXPECT_NE(r.status, NtStatus::Pending) << "only LINK_WATCH parks; use park()";
    return r;
}

// Both set and get give the reply kApplicationRequestBytes of room.
Reply DriverFixture::set(protocol::SetCommand c, uint32_t a2, uint32_t a3) {
    return send(protocol::IOCTL_CONTROL, protocol::makeSet(c, a2, a3), protocol::kApplicationRequestBytes);
}

Reply DriverFixture::get(protocol::GetCommand c) {
    return send(protocol::IOCTL_CONTROL, protocol::makeGet(c), protocol::kApplicationRequestBytes);
}

protocol::DeviceState DriverFixture::deviceState() {
    Reply r = get(protocol::GetCommand::GET_DEVICE_STATE);
    protocol::DeviceState s;
    EXPECT_TRUE(s.decode(protocol::WireReader(r.output.data(), r.output.size())));
    return s;
}

protocol::MixerState DriverFixture::mixerState() {
    Reply r = get(protocol::GetCommand::GET_MIXER_STATE);
    protocol::MixerState s;
    EXPECT_TRUE(s.decode(protocol::WireReader(r.output.data(), r.output.size())));
    return s;
}

Reply DriverFixture::link(protocol::LinkCommand c, uint32_t token, size_t outputSize) {
    return send(protocol::IOCTL_ASIO_LINK, protocol::makeLinkCommand(c, token), outputSize);
}

// The link token is word 0 of the open reply.
uint32_t DriverFixture::openLink(uint64_t handle) {
    Reply r = send(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(handle), protocol::kLinkOpenMinOutput);
    EXPECT_EQ(r.status, NtStatus::Success);
    return r.word(0);
}

// The buffers live inside the ParkedRequest so they stay valid while the driver holds the request.
// The completion sink counts through a raw pointer, so the ParkedRequest must outlive any
// completion.
std::unique_ptr<ParkedRequest> DriverFixture::park(uint32_t code, std::vector<uint8_t> input, size_t outputSize) {
    auto p = std::make_unique<ParkedRequest>();
    p->input = std::move(input);
    p->output.assign(outputSize, 0);
    p->request = std::make_unique<kernel::IoRequest>(code, p->input.data(), p->input.size(), p->output.data(),
                                                     p->output.size(), &handles_);
    p->request->setCompletionSink([](kernel::IoRequest&, void* ctx) { ++static_cast<ParkedRequest*>(ctx)->completions; },
                                  p.get());
    driver_->deviceControl(*device_, *p->request);
    return p;
}

void DriverFixture::storeDword(const char* name, uint32_t value) {
    std::unique_ptr<kernel::RegistryKey> key;
    ASSERT_EQ(hive_->openKey(kServiceKey, true, key), NtStatus::Success);
    ASSERT_EQ(key->setDword(name, value), NtStatus::Success);
}

void DriverFixture::storeString(const char* name, const char* value) {
    std::unique_ptr<kernel::RegistryKey> key;
    ASSERT_EQ(hive_->openKey(kServiceKey, true, key), NtStatus::Success);
    ASSERT_EQ(key->setString(name, value), NtStatus::Success);
}

// Returns false if the key won't open, the value is absent or it is not a DWORD. The value is the
// first word of the data, or 0 if the data is shorter than a word.
bool DriverFixture::storedDword(const char* name, uint32_t& value) {
    std::unique_ptr<kernel::RegistryKey> key;
    if (hive_->openKey(kServiceKey, false, key) != NtStatus::Success) return false;
    kernel::RegistryValue v;
    if (key->queryValue(name, v) != NtStatus::Success || v.type != kernel::RegistryValueType::Dword) return false;
    value = protocol::WireReader(v.data.data(), v.data.size()).wordOr(0, 0);
    return true;
}

} // namespace headset::drivertest
