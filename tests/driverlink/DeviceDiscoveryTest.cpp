// Discovery of the driver's control path among the published devices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "FakeHost.h"
#include "driverlink/ControlPathFinder.h"
#include "platform/DeviceHandle.h"
#include "platform/DeviceInfoSet.h"
#include "platform/RuntimeDirectory.h"

using namespace headset;

namespace {

using driverlink::ControlPathFinder;
using driverlink_test::DeviceSpec;
using driverlink_test::FakeHost;
using driverlink_test::headsetDevice;

std::string found() {
    ControlPathFinder::PathBuffer path;
    return ControlPathFinder::find(path) ? std::string(path) : std::string("<none>");
}

// A running fake host with nothing published still yields no path.
TEST(ControlPathFinder, FindsNothingWithoutDevicesOrHost) {
    FakeHost host;
    EXPECT_EQ(found(), "<none>");
}

TEST(ControlPathFinder, ReplacesTheReferenceStringOfTheFirstAudioInterface) {
    FakeHost host;
    host.publish(headsetDevice("headset0"));
    // The audio interface path keeps everything up to its last backslash, and xmosctl takes the
    // place of the reference string after it.
    EXPECT_EQ(found(), std::string("\\\\?\\USB#VID_3A7E&PID_4B03#0001#") + driverlink_test::kAudioCategory + "\\xmosctl");
}

TEST(ControlPathFinder, MatchesTheServiceNameIgnoringCase) {
    struct Case {
        const char* service;
        bool matches;
    };
    // Only the exact service name matches, in any letter case; a shortened name or one with an
    // added character does not.
    const Case cases[] = {
        {"brimvolta-velorcn-service", true},
        {"BRIMVOLTA-VELORCN-SERVICE", true},
        {"BrimVolta-Velorcn-Service", true},
        {"brimvolta-velorcn-servic", false},
        {"brimvolta-velorcn-service2", false},
        {"usbaudio", false},
    };
    for (const Case& c : cases) {
        FakeHost host;
        DeviceSpec d = headsetDevice("headset0");
        d.service = c.service;
        host.publish(d);
        EXPECT_EQ(found() != "<none>", c.matches) << c.service;
    }
}

// c-second is published before b-first, yet b-first is expected, so the order of publishing does
// not decide. a-other is passed over because its service does not match.
TEST(ControlPathFinder, TakesTheFirstMatchingDeviceInEnumerationOrder) {
    FakeHost host;
    DeviceSpec other = headsetDevice("a-other", "USB\\VID_1111&PID_2222\\0009");
    other.service = "usbaudio";
    host.publish(other);
    host.publish(headsetDevice("c-second", "USB\\VID_3A7E&PID_4B02\\0002"));
    host.publish(headsetDevice("b-first", "USB\\VID_3A7E&PID_4B01\\0001"));
    EXPECT_NE(found().find("PID_4B01#0001"), std::string::npos) << found();
}

TEST(ControlPathFinder, IgnoresDevicesWithoutAnAudioInterface) {
    FakeHost host;
    DeviceSpec d = headsetDevice("headset0");
    // Only the category counts: an interface under another category is passed over even though its
    // path has the same shape.
    d.interfaces = {{"\\\\?\\USB#VID_3A7E&PID_4B03#0001#{00000000-0000-0000-0000-000000000001}\\hid",
                     "{00000000-0000-0000-0000-000000000001}"}};
    host.publish(d);
    EXPECT_EQ(found(), "<none>");
}

TEST(ControlPathFinder, CopiesAtMost999CharactersBeforeReplacingTheLastComponent) {
    struct Case {
        std::string source;
        std::string expected;
    };
    // The leading backslash plus these 995 characters put the next backslash at index 996, inside
    // the 999 characters that are copied.
    const std::string longDevice(995, 'd');
    // With no backslash at all, only the first character is kept before xmosctl, so noslash
    // becomes nxmosctl.
    const Case cases[] = {
        {"\\\\?\\dev\\ref", "\\\\?\\dev\\xmosctl"},
        {"noslash", "nxmosctl"},
        // The backslash at index 996 survives the cut at 999: the component after it is replaced.
        {"\\" + longDevice + "\\" + std::string(300, 'r'), "\\" + longDevice + "\\xmosctl"},
        // A path cut before its last backslash loses the real last component.
        {"\\\\?\\" + std::string(1100, 'x') + "\\headset", "\\\\?\\xmosctl"},
    };
    for (const Case& c : cases) {
        ControlPathFinder::PathBuffer path;
        // Filling with '#' shows that copyInterfacePath writes its own terminator; otherwise
        // strlen would run on into the fill.
        std::memset(path, '#', sizeof path);
        ControlPathFinder::copyInterfacePath(c.source.c_str(), path);
        // The 1300-character source of the third case comes out at 999 characters; the short
        // sources keep their full length.
        EXPECT_EQ(std::strlen(path), std::min<size_t>(c.source.size(), 999));
        ControlPathFinder::replaceReferenceString(path);
        EXPECT_EQ(std::string(path), c.expected);
    }
}

TEST(ControlPathFinder, PathLongerThan999CharactersIsCutAndThenOpensNothing) {
    FakeHost host;
    DeviceSpec d = headsetDevice("headset0");
    const std::string devicePart = "\\\\?\\USB#VID_3A7E&PID_4B03#" + std::string(1000, '7') + "#" + driverlink_test::kAudioCategory;
    d.interfaces = {{devicePart + "\\headset", driverlink_test::kAudioCategory}};
    host.publish(d);
    ControlPathFinder::PathBuffer path;
    ASSERT_TRUE(ControlPathFinder::find(path));
    EXPECT_EQ(std::string(path), "\\\\?\\xmosctl");
    EXPECT_EQ(platform::DeviceHandle::open(path, platform::IoMode::Synchronous), nullptr);
}

TEST(DeviceInfoSet, ParsesTheHostsDeviceInfo) {
    platform::PublishedDevice d;
    // Each line is a key and a value and may end in \r\n. A category belongs to the interface line
    // before it, its letter case is kept, and an unknown line such as bogus is skipped.
    ASSERT_TRUE(platform::DeviceInfoSet::parseDeviceInfo(
        "service brimvolta-velorcn-service\r\ninstance USB\\VID_3A7E&PID_4B03\\0001\n"
        "interface \\\\?\\USB#x#{a}\\headset\ncategory {A}\ninterface \\\\?\\USB#x#{b}\\wave\ncategory {b}\nbogus\n",
        d));
    EXPECT_EQ(d.service, "brimvolta-velorcn-service");
    EXPECT_EQ(d.instanceId, "USB\\VID_3A7E&PID_4B03\\0001");
    ASSERT_EQ(d.interfaces.size(), 2u);
    EXPECT_EQ(d.interfaces[0].path, "\\\\?\\USB#x#{a}\\headset");
    EXPECT_EQ(d.interfaces[0].category, "{A}");
    EXPECT_EQ(d.interfaces[1].category, "{b}");
    // A text that holds only an interface line is refused.
    EXPECT_FALSE(platform::DeviceInfoSet::parseDeviceInfo("interface x\\y\n", d));
}

TEST(DeviceInfoSet, SizeQueriesNameTheSizeWithTerminator) {
    FakeHost host;
    host.publish(headsetDevice("headset0"));
    const auto set = platform::DeviceInfoSet::devicesWithInterface(platform::kAudioInterfaceCategory);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->deviceCount(), 1u);
    size_t required = 0;
    // With no buffer, the call reports InsufficientBuffer and sets required to the length plus one
    // for the terminator.
    EXPECT_EQ(set->instanceId(0, nullptr, 0, &required), platform::CopyResult::InsufficientBuffer);
    EXPECT_EQ(required, std::strlen("USB\\VID_3A7E&PID_4B03\\0001") + 1);
    char small[4];
    EXPECT_EQ(set->serviceName(0, small, sizeof small, &required), platform::CopyResult::InsufficientBuffer);
    // Index 1 lies past the single device, so the answer is NoSuchItem rather than a size.
    EXPECT_EQ(set->serviceName(1, small, sizeof small, &required), platform::CopyResult::NoSuchItem);
    // An instance id that was never published yields an empty result.
    EXPECT_FALSE(platform::DeviceInfoSet::interfacesOfInstance(platform::kAudioInterfaceCategory, "USB\\none"));
}

// An override wins over VELORCN_RUNTIME_DIR, which wins over XDG_RUNTIME_DIR, which wins over a
// per-user folder in /tmp. setOverride("") hands the choice back to the environment.
TEST(RuntimeDirectory, OverrideThenEnvironmentThenXdgThenTmp) {
    const char* savedXdg = std::getenv("XDG_RUNTIME_DIR");
    const std::string xdg = savedXdg ? savedXdg : "";
    platform::RuntimeDirectory::setOverride("");
    setenv("VELORCN_RUNTIME_DIR", "/run/velorcn-test", 1);
    EXPECT_EQ(platform::RuntimeDirectory::current(), "/run/velorcn-test");
    platform::RuntimeDirectory::setOverride("/somewhere");
    EXPECT_EQ(platform::RuntimeDirectory::devicesFolder(), "/somewhere/velorcn/devices");
    platform::RuntimeDirectory::setOverride("");
    unsetenv("VELORCN_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", "/run/user/77", 1);
    EXPECT_EQ(platform::RuntimeDirectory::current(), "/run/user/77");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::RuntimeDirectory::current(), "/tmp/velorcn-" + std::to_string(getuid()));
    // Only XDG_RUNTIME_DIR is put back; VELORCN_RUNTIME_DIR stays unset after the test.
    if (savedXdg) setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
}

} // namespace
