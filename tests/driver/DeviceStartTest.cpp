// Device start against every model of the software headset: identity, the
// streaming pipes, the rate sent to both endpoints, the display name, and
// the single-interface case.
#include "DriverFixture.h"
#include "core/DisplayNameWriter.h"
#include "core/ModelTraits.h"
#include "protocol/Pins.h"
#include "protocol/ProductIds.h"

namespace headset::drivertest {
namespace {

// The fixture adds nothing; each test plugs in its own model.
class DeviceStartTest : public DriverFixture {};

TEST_F(DeviceStartTest, EveryModelStartsWithItsIdentityAndPipes) {
    // The old device is dropped before its headset is replaced. A model without audio streaming
    // must start single-interface, with no pipes, a main filter rate of 0 and stopped engines. The
    // control filter must exist for every model.
    for (const auto& model : softheadset::allHeadsetModels()) {
        SCOPED_TRACE(model.key);
        device_.reset();
        headset_ = std::make_unique<softheadset::SoftwareHeadset>(model, *clock_);
        startDevice();
        const auto s = deviceState();
        EXPECT_EQ(s.vendorId, model.vendorId);
        EXPECT_EQ(s.productId, model.productId);
        const bool streams = model.hasAudioStreaming();
        EXPECT_EQ(device_->singleInterface(), !streams);
        const auto& pipes = device_->pipes();
        EXPECT_EQ(pipes.inPresent, streams);
        EXPECT_EQ(pipes.outPresent, streams);
        if (streams) {
            EXPECT_EQ(pipes.inAddress, softheadset::layout::kMicrophoneEndpoint);
            EXPECT_EQ(pipes.inMaxPacket, model.inMaxPacketSize);
            EXPECT_EQ(pipes.outAddress, softheadset::layout::kHeadphoneEndpoint);
            EXPECT_EQ(pipes.outMaxPacket, model.outMaxPacketSize);
            EXPECT_EQ(device_->streaming.mainFilterRate(), 48000);
            EXPECT_TRUE(device_->streaming.enginesRunning());
        } else {
            EXPECT_EQ(device_->streaming.mainFilterRate(), 0);
            EXPECT_FALSE(device_->streaming.enginesRunning());
        }
        EXPECT_TRUE(device_->streaming.controlFilterPresent());
    }
}

// Rate requests are picked from the log by type 0x22, request 0x01 and value 0x0100. There must be
// exactly two, each carrying 48000 in three bytes: the headphone endpoint first, then the
// microphone.
TEST_F(DeviceStartTest, TheRateGoesToTheOutEndpointFirstThenTheInEndpoint) {
    plugIn("k3");
    std::vector<uint16_t> rateTargets;
    for (const auto& c : headset_->controlLog())
        if (c.setup.requestType == 0x22 && c.setup.request == 0x01 && c.setup.value == 0x0100) {
            rateTargets.push_back(c.setup.index);
            ASSERT_EQ(c.data.size(), 3u);
            EXPECT_EQ(c.data[0] | (c.data[1] << 8) | (c.data[2] << 16), 48000);
        }
    EXPECT_EQ(rateTargets, (std::vector<uint16_t>{softheadset::layout::kHeadphoneEndpoint,
                                                  softheadset::layout::kMicrophoneEndpoint}));
}

// D3 stops the engines. The log is cleared before D0, so only the transfers sent on the way back
// up are counted.
TEST_F(DeviceStartTest, PowerStatesStopAndRestartTheEngines) {
    plugIn("k3");
    driver_->setPower(*device_, driver::PowerState::D3);
    EXPECT_FALSE(device_->streaming.enginesRunning());
    headset_->clearControlLog();
    driver_->setPower(*device_, driver::PowerState::D0);
    EXPECT_TRUE(device_->streaming.enginesRunning());
    EXPECT_EQ(headset_->controlLog().size(), 2u); // the rate, to both endpoints
}

TEST_F(DeviceStartTest, TheDisplayNameLandsInTheDevicesEnumerationKey) {
    // Plug and play creates the device's key before the driver starts.
    std::unique_ptr<kernel::RegistryKey> key;
    // This path comes from the device key name "0001" and the hardware id that startDevice passes
    // in.
    const std::string enumKey = "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_3A7E&PID_0000\\0001";
    ASSERT_EQ(hive_->openKey(enumKey, true, key), NtStatus::Success);
    plugIn("k2b");
    kernel::RegistryValue v;
    ASSERT_EQ(key->queryValue(driver::kDisplayNameValue, v), NtStatus::Success);
    EXPECT_EQ(v.type, kernel::RegistryValueType::String);
    // K2b's display name is stored as a string value, and K2c must share that same name.
    const auto expected = driver::modelTraits(protocol::kMakerVendorId, protocol::kProductK2b).displayName;
    EXPECT_EQ(std::string(v.data.begin(), v.data.end()), expected);
    EXPECT_EQ(expected, driver::modelTraits(protocol::kMakerVendorId, protocol::kProductK2c).displayName);
}

// With the headset unplugged the device still starts: identity reads as zero, neither pipe is
// present, and a mixer switch request still succeeds.
TEST_F(DeviceStartTest, AHeadsetThatIsGoneStartsWithoutPipes) {
    const softheadset::HeadsetModel* m = softheadset::findHeadsetModel("k3");
    headset_ = std::make_unique<softheadset::SoftwareHeadset>(*m, *clock_);
    headset_->unplug();
    startDevice();
    const auto s = deviceState();
    EXPECT_EQ(s.vendorId, 0u);
    EXPECT_EQ(s.productId, 0u);
    EXPECT_FALSE(device_->pipes().inPresent);
    EXPECT_EQ(set(protocol::SetCommand::SET_MONITOR, 1).status, NtStatus::Success);
}

TEST_F(DeviceStartTest, QueryCapabilitiesAllowsSurpriseRemoval) {
    driver::DeviceCapabilities caps;
    driver_->queryCapabilities(caps);
    EXPECT_TRUE(caps.surpriseRemovalOk);
}

} // namespace
} // namespace headset::drivertest

namespace headset::drivertest {
namespace {

// The control filter's interface path must end in "xmosctl", and the main filter's descriptor rate
// follows SET_SAMPLE_RATE. After removeDevice, both factories report their interfaces disabled.
TEST_F(DeviceStartTest, FiltersArePublishedAndFollowTheRate) {
    plugIn("k3");
    const auto* control = device_->streaming.controlFactory();
    const auto* main = device_->streaming.mainFactory();
    ASSERT_TRUE(control && main);
    EXPECT_TRUE(control->interfacesEnabled());
    EXPECT_TRUE(main->interfacesEnabled());
    ASSERT_FALSE(control->interfacePaths().empty());
    const std::string path = control->interfacePaths().front();
    EXPECT_EQ(path.substr(path.rfind('\\') + 1), "xmosctl");
    EXPECT_EQ(main->descriptor().rate, 48000);

    set(protocol::SetCommand::SET_SAMPLE_RATE, 44100);
    EXPECT_EQ(device_->streaming.mainFactory()->descriptor().rate, 44100);

    // A playback format at another rate is refused; the filter's own is taken.
    NtStatus status;
    std::vector<uint8_t> format(104, 0);
    // openPin returns nullptr and a failure status for the 104-byte zero format.
    EXPECT_EQ(device_->streaming.openPin(protocol::wireValue(protocol::PinId::Render), format.data(), format.size(), status), nullptr);
    EXPECT_NE(status, NtStatus::Success);

    driver_->removeDevice(*device_);
    EXPECT_FALSE(control->interfacesEnabled());
    EXPECT_FALSE(device_->streaming.mainFactory()->interfacesEnabled());
}

// The "single" model gets a control factory but no main factory, so a render pin cannot be opened.
TEST_F(DeviceStartTest, ASingleInterfaceDeviceHasOnlyTheControlFilter) {
    plugIn("single");
    EXPECT_NE(device_->streaming.controlFactory(), nullptr);
    EXPECT_EQ(device_->streaming.mainFactory(), nullptr);
    NtStatus status;
    EXPECT_EQ(device_->streaming.openPin(protocol::wireValue(protocol::PinId::Render), status), nullptr);
}

} // namespace
} // namespace headset::drivertest
