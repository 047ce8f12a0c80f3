// How every client finds the driver's devices among the published folders,
// without a host (folders written by hand), and that what the host writes is
// what the clients read.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "discovery/DeviceFolders.h"
#include "discovery/PublishedDevice.h"

using namespace headset;

namespace {

namespace fs = std::filesystem;

// Interface path prefix. Tests add "\\name" after it, and that last component picks the socket
// file name "name.sock". The braced part is what parsing reports as the interface's category.
const std::string kDevicePart = "\\\\?\\USB#VID_3A7E&PID_4B03#7#{6994ad04-93ef-11d0-a3cc-00a0c9223196}";

class DeviceFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array. Each test
        // then gets its own empty runtime folder.
        char pattern[] = "/tmp/discovery-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        runtime_ = pattern;
    }
    // Removes everything that publish created, device folders included.
    void TearDown() override { fs::remove_all(runtime_); }
    void publish(const std::string& name, const std::string& info) {
        const fs::path folder = fs::path(discovery::devicesFolder(runtime_)) / name;
        fs::create_directories(folder);
        // With empty info no device.info is written, which mimics a folder being removed. The
        // temporary stream flushes and closes at the end of this statement, so the file is
        // complete before discovery reads it.
        if (!info.empty()) std::ofstream(folder / "device.info") << info;
    }
    std::string runtime_;
};

// Only "b" should count. The service name matches regardless of case, "a" belongs to another
// service, the dot-prefixed folder is skipped even though its service matches, and "c" has no info
// file.
TEST_F(DeviceFoldersTest, KeepsTheDriversDevicesWhateverTheCaseOfItsServiceName) {
    publish("b", "service BRIMVOLTA-VELORCN-SERVICE\ninstance USB\\B\ninterface " + kDevicePart +
                     "\\xmosctl\ninterface " + kDevicePart + "\\headset\n");
    publish("a", "service some-other-driver\ninstance USB\\A\n");
    publish(".b.123", "service brimvolta-velorcn-service\ninstance USB\\C\n"); // still being assembled
    publish("c", "");                                                          // no device.info (being removed)
    const auto devices = discovery::driverDevices(runtime_);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].instanceId, "USB\\B");
    // The control socket comes from the interface whose reference is xmosctl, and the main socket
    // from the one named headset.
    EXPECT_EQ(fs::path(devices[0].controlSocket()).filename(), "xmosctl.sock");
    EXPECT_EQ(fs::path(devices[0].mainSocket()).filename(), "headset.sock");
    // listDevices ignores the service but still skips the dot-prefixed and info-less folders, so 2
    // means "b" and "a".
    EXPECT_EQ(discovery::listDevices(runtime_)->size(), 2u); // every service
    // A runtime folder without a devices folder still gives a list, and that list is empty.
    EXPECT_TRUE(discovery::listDevices(runtime_ + "/nothing")->empty());
}

TEST(PublishedDeviceTest, AReferenceStringCannotLeadOutOfTheFolder) {
    discovery::PublishedDevice d;
    d.folder = "/x";
    // References containing "..", starting with a dot, or with no backslash-separated reference at
    // all all give an empty path. Only a plain name maps to folder/name.sock.
    EXPECT_EQ(d.socketFor("\\\\?\\USB#1#{g}\\../../etc"), "");
    EXPECT_EQ(d.socketFor("\\\\?\\USB#1#{g}\\.hidden"), "");
    EXPECT_EQ(d.socketFor("no-reference"), "");
    EXPECT_EQ(d.socketFor("\\\\?\\USB#1#{g}\\headset"), "/x/headset.sock");
    // With no interfaces the reference cannot be found, so both accessors give an empty string.
    EXPECT_EQ(d.controlSocket(), ""); // no interfaces at all
    EXPECT_EQ(d.mainSocket(), "");
}

TEST(PublishedDeviceTest, WhatTheHostWritesIsWhatEveryClientReads) {
    const std::vector<std::string> paths = {kDevicePart + "\\xmosctl", kDevicePart + "\\headset", "odd\\path"};
    const std::string text = discovery::formatDeviceInfo("brimvolta-velorcn-service", "USB\\VID\\7", paths);
    discovery::PublishedDevice d;
    ASSERT_TRUE(discovery::parseDeviceInfo(text, d));
    EXPECT_EQ(d.service, "brimvolta-velorcn-service");
    EXPECT_EQ(d.instanceId, "USB\\VID\\7");
    ASSERT_EQ(d.interfaces.size(), 3u);
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(d.interfaces[i].path, paths[i]);
    EXPECT_EQ(d.interfaces[0].category, "{6994ad04-93ef-11d0-a3cc-00a0c9223196}");
    // "odd\\path" has no braced part, so its category stays empty instead of being taken from a
    // neighbouring entry.
    EXPECT_EQ(d.interfaces[2].category, ""); // a path without a category gets none, not the next one's
    // Category matching ignores case: the query here is upper case while the stored value is lower
    // case.
    EXPECT_TRUE(d.hasInterfaceOf("{6994AD04-93EF-11D0-A3CC-00A0C9223196}"));
    // Each backslash becomes '#', so "USB\\VID\\7" becomes the folder name "USB#VID#7".
    EXPECT_EQ(discovery::folderName(d.instanceId), "USB#VID#7");
    EXPECT_EQ(d.displayName, ""); // none given, none written
    // A display name stays one line whatever it holds.
    ASSERT_TRUE(discovery::parseDeviceInfo(
        discovery::formatDeviceInfo("s", "i", paths, " K3 USB\nGaming Headset\r\n"), d));
    // The leading blank and trailing CR LF are dropped, and the inner line break becomes one
    // space. This keeps the name on a single displayName line.
    EXPECT_EQ(d.displayName, "K3 USB Gaming Headset");
    // Parsing into the same object replaces its interfaces instead of adding to them, so the count
    // stays 3.
    EXPECT_EQ(d.interfaces.size(), 3u);
    // Blanks, carriage returns and unknown lines as a hand-edited file has them.
    ASSERT_TRUE(discovery::parseDeviceInfo(" service\tx \r\ninstance  y\r\nbogus\n", d));
    EXPECT_EQ(d.service, "x");
    EXPECT_EQ(d.instanceId, "y");
    // Text with interfaces but no service or instance line is refused.
    EXPECT_FALSE(discovery::parseDeviceInfo("interface a\\b\n", d));
}

TEST(RuntimeDirTest, TheRuntimeDirIsVelorcnsThenXdgsThenOneInTmp) {
    const char* saved[2] = {std::getenv("VELORCN_RUNTIME_DIR"), std::getenv("XDG_RUNTIME_DIR")};
    // The values are copied because a later setenv may invalidate the pointers that getenv
    // returned.
    const std::string keep[2] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : ""};
    ::setenv("VELORCN_RUNTIME_DIR", "/run/velorcn-test", 1);
    ::setenv("XDG_RUNTIME_DIR", "/run/user/77", 1);
    EXPECT_EQ(discovery::defaultRuntimeDir(), "/run/velorcn-test");
    ::unsetenv("VELORCN_RUNTIME_DIR");
    EXPECT_EQ(discovery::defaultRuntimeDir(), "/run/user/77");
    ::unsetenv("XDG_RUNTIME_DIR");
    // The last fallback is a per-user folder in /tmp whose name ends in the user's numeric id.
    EXPECT_EQ(discovery::defaultRuntimeDir(), "/tmp/velorcn-" + std::to_string(::getuid()));
    EXPECT_EQ(discovery::publishRoot("/r"), "/r/velorcn");
    EXPECT_EQ(discovery::devicesFolder("/r"), "/r/velorcn/devices");
    // Only variables that were set before are put back. Both were unset above, so a variable that
    // was unset stays unset.
    if (saved[0]) ::setenv("VELORCN_RUNTIME_DIR", keep[0].c_str(), 1);
    if (saved[1]) ::setenv("XDG_RUNTIME_DIR", keep[1].c_str(), 1);
}

} // namespace
