// How velorctl and the tests find a device among the published folders,
// without a host: folders written by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DeviceDirectory.h"
#include "HostFixture.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

void publish(const std::string& runtime, const std::string& name, const std::string& info) {
    // Builds runtime/velorcn/devices/NAME by hand. An empty info writes no device.info at all.
    const fs::path folder = fs::path(runtime) / "velorcn" / "devices" / name;
    fs::create_directories(folder);
    if (!info.empty()) std::ofstream(folder / "device.info") << info;
}

TEST(DeviceDirectoryTest, KeepsTheDriversDevicesWhateverTheCaseOfItsServiceName) {
    TempFolder runtime;
    const std::string control = "\\\\?\\USB#VID_3A7E&PID_4B03#7#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\xmosctl";
    const std::string audio = "\\\\?\\USB#VID_3A7E&PID_4B03#7#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\headset";
    publish(runtime.path(), "b", "service BRIMVOLTA-VELORCN-SERVICE\ninstance USB\\B\ninterface " + control +
                                     "\ninterface " + audio + "\n");
    publish(runtime.path(), "a", "service some-other-driver\ninstance USB\\A\n");
    publish(runtime.path(), ".b.123", "service brimvolta-velorcn-service\n");   // still being assembled
    publish(runtime.path(), "c", "");                                           // no device.info (being removed)
    // Only folder b survives. Its service name matches regardless of case. a names another driver,
    // .b.123 starts with a dot, and c has no device.info.
    const auto devices = velorctl::DeviceDirectory::list(runtime.path());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].instance, "USB\\B");
    // The socket name is the reference string's last part, after the final backslash, with ".sock"
    // added.
    EXPECT_EQ(fs::path(devices[0].controlSocket()).filename(), "xmosctl.sock");
    EXPECT_EQ(fs::path(devices[0].mainSocket()).filename(), "headset.sock");
}

TEST(DeviceDirectoryTest, AReferenceStringCannotLeadOutOfTheFolder) {
    velorctl::PublishedDevice d;
    d.folder = "/x";
    // A reference part holding a path, one starting with a dot, or no reference part at all maps
    // to no socket. Only a plain name becomes FOLDER/NAME.sock.
    EXPECT_EQ(d.socketFor("\\\\?\\USB#1#{g}\\../../etc"), "");
    EXPECT_EQ(d.socketFor("\\\\?\\USB#1#{g}\\.hidden"), "");
    EXPECT_EQ(d.socketFor("no-reference"), "");
    EXPECT_EQ(d.socketFor("\\\\?\\USB#1#{g}\\headset"), "/x/headset.sock");
    EXPECT_EQ(d.controlSocket(), "");   // no interfaces at all
}

} // namespace
} // namespace hosttest
