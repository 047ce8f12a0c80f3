// The ZOR device type: its one device, the default index rule, the limit
// of sixteen devices, and loading the real engine through its class factory
// (which, with no driver host running, cannot initialise).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>

#include "FakeAsioEngine.h"
#include "asiodevice/AsioDriverLoader.h"
#include "asiodevice/MyASIOAudioIODeviceType.h"
#include "platform/DebugOutput.h"
#include "platform/RuntimeDirectory.h"

using namespace headset;

namespace {

using asiodevice_test::FakeAsioEngine;

// Each test starts from a default script and a freshly scanned device type, and ends with the
// engine maker cleared so a maker set by one test does not reach the next.
class DeviceType : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting the shared script matters because every engine copies it when made; a value
        // left by an earlier test would shape later engines.
        FakeAsioEngine::script = {};
        type.scanForDevices();
    }
    void TearDown() override { asiodevice::setAsioEngineMaker(nullptr); }

    // Declared before the device type, the JUCE initialiser is constructed first and destroyed
    // last.
    juce::ScopedJuceInitialiser_GUI juceRunning;
    asiodevice::MyASIOAudioIODeviceType type;
};

TEST_F(DeviceType, ListsOneDeviceNamedZordev) {
    EXPECT_EQ(type.getTypeName(), "ZOR");
    EXPECT_EQ(type.getDeviceNames(false), juce::StringArray{"ZORDEV"});
    EXPECT_EQ(type.getDeviceNames(true), juce::StringArray{"ZORDEV"});
    EXPECT_EQ(type.getDefaultDeviceIndex(false), 0);
    EXPECT_EQ(type.getDefaultDeviceIndex(true), 0);
    EXPECT_FALSE(type.hasSeparateInputsAndOutputs());
    // A null device is not one of this type's, so its index is -1.
    EXPECT_EQ(type.getIndexOfDevice(nullptr, false), -1);
}

TEST_F(DeviceType, MakesDevicesOnlyForItsNameAndAtMostSixteen) {
    // Engines that cannot be made keep this quick: each device still takes a slot.
    FakeAsioEngine::script.makeable = false;
    // With makeable false, FakeAsioEngine::make returns nullptr for every device made here.
    asiodevice::setAsioEngineMaker(&FakeAsioEngine::make);

    // A foreign name, or no name at all, yields no device.
    EXPECT_EQ(type.createDevice("ASIO4ALL", ""), nullptr);
    EXPECT_EQ(type.createDevice("", ""), nullptr);

    std::vector<std::unique_ptr<juce::AudioIODevice>> devices;
    for (int i = 0; i < 16; ++i) {
        // Either name given alone names the one device.
        devices.emplace_back(i % 2 ? type.createDevice("ZORDEV", "") : type.createDevice("", "ZORDEV"));
        ASSERT_NE(devices.back(), nullptr) << i;
        EXPECT_EQ(devices.back()->getTypeName(), "ZOR");
        EXPECT_EQ(type.getIndexOfDevice(devices.back().get(), false), 0);
    }
    // Sixteen devices are alive, so a seventeenth is refused; erasing one destroys it and frees
    // its slot, so the next request succeeds.
    EXPECT_EQ(type.createDevice("ZORDEV", "ZORDEV"), nullptr);
    devices.erase(devices.begin() + 3);
    std::unique_ptr<juce::AudioIODevice> again(type.createDevice("ZORDEV", "ZORDEV"));
    EXPECT_NE(again, nullptr);
}

TEST_F(DeviceType, LoadsTheEngineThroughItsClassFactoryAndFailsToInitialiseWithoutTheHost) {
    // The runtime directory is pointed at an empty directory made unique by the process id.
    const auto empty = std::filesystem::temp_directory_path() / ("zor-nohost-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    platform::RuntimeDirectory::setOverride(empty.string());
    // The sink appends every debug line to debugText through its context pointer, so the loading
    // steps can be checked in order.
    std::vector<std::string> debugText;
    platform::setDebugSink([](const char* text, void* log) { static_cast<std::vector<std::string>*>(log)->push_back(text); },
                           &debugText);

    std::unique_ptr<juce::AudioIODevice> device(type.createDevice("ZORDEV", "ZORDEV"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getLastError(), "Driver failed to initialise");
    // Only the first four lines (fewer if fewer were written) are compared, so later messages from
    // the failed initialisation do not affect the check.
    const std::vector<std::string> loading(debugText.begin(), debugText.begin() + std::min<size_t>(4, debugText.size()));
    EXPECT_EQ(loading, (std::vector<std::string>{"DllGetClassObject", "DllGetClassObject1", "DllGetClassObject_OK",
                                                 "CreateInstance"}));

    // Opening with channel masks 0xF (channels 0 to 3), 48 kHz and 240 frames reports the same
    // error and leaves the device closed with no sample rates.
    const juce::String error = device->open(juce::BigInteger(0xF), juce::BigInteger(0xF), 48000.0, 240);
    EXPECT_EQ(error, "Driver failed to initialise");
    EXPECT_FALSE(device->isOpen());
    EXPECT_TRUE(device->getAvailableSampleRates().isEmpty());

    // The device is destroyed while the sink still points at debugText; only then are the sink and
    // override cleared and the directory removed.
    device.reset();
    platform::setDebugSink(nullptr, nullptr);
    platform::RuntimeDirectory::setOverride("");
    std::filesystem::remove_all(empty);
}

} // namespace
