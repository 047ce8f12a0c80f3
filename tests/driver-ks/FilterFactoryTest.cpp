// Registration of the filters: registry values the Windows audio stack reads
// and the interface paths the application opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/ks/FilterDescriptor.h"
#include "core/ks/FilterFactory.h"
#include "kernel/Registry.h"

using namespace headset;

namespace {

using namespace driver::ks;
using protocol::NtStatus;

// The instance id's backslashes become '#' in the interface paths below.
constexpr const char* kInstanceId = "USB\\VID_3A7E&PID_4B03\\0001";

class FilterFactoryTest : public ::testing::Test {
protected:
    // Each test gets its own temporary directory for the registry hive. The process id and a
    // counter keep parallel runs and successive tests apart. remove_all clears anything left by an
    // earlier run first.
    void SetUp() override {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("ks-factory-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        hive_ = std::make_unique<kernel::RegistryHive>(dir_.string());
    }
    void TearDown() override {
        // The hive is released before its directory is deleted.
        hive_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Returns marker strings for a missing key, a missing value or a non-string value, so a failed
    // lookup shows in the assertion message. Trailing NULs stored with the string are stripped
    // before comparing.
    std::string stringValue(const std::string& keyPath, const char* name) {
        std::unique_ptr<kernel::RegistryKey> key;
        if (hive_->openKey(keyPath, false, key) != NtStatus::Success) return "<no key>";
        kernel::RegistryValue v;
        if (key->queryValue(name, v) != NtStatus::Success) return "<no value>";
        if (v.type != kernel::RegistryValueType::String) return "<not a string>";
        std::string s(v.data.begin(), v.data.end());
        while (!s.empty() && s.back() == '\0') s.pop_back();
        return s;
    }

    std::filesystem::path dir_;
    std::unique_ptr<kernel::RegistryHive> hive_;
};

TEST_F(FilterFactoryTest, ControlFilterPathEndsInItsReferenceString) {
    FilterFactory factory(controlFilterDescriptor());
    // The path is "\\?\", the instance id with '#' for '\', '#', the lower-case category GUID, '\'
    // and the reference string.
    ASSERT_EQ(factory.create(*hive_, kInstanceId), NtStatus::Success);
    ASSERT_EQ(factory.interfacePaths().size(), 1u);
    EXPECT_EQ(factory.interfacePaths()[0],
              "\\\\?\\USB#VID_3A7E&PID_4B03#0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\xmosctl");
    const std::string key = factory.interfaceKeyPaths()[0];
    // The key lives under DeviceClasses, then the category GUID, then the path with '\' turned
    // into '#' and its reference string marked by '#'.
    EXPECT_EQ(key,
              "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\"
              "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\##?#USB#VID_3A7E&PID_4B03#0001#"
              "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\#xmosctl");
    EXPECT_EQ(stringValue(key, "CLSID"), "{17CCA71B-ECD7-11D0-B908-00A0C9223196}");
    EXPECT_EQ(stringValue(key, "FriendlyName"), std::string(controlFilterDescriptor().displayName));
}

TEST_F(FilterFactoryTest, MainFilterRegistersEveryCategory) {
    const FilterDescriptor& main = *mainFilterDescriptor(48000);
    // The reference string and friendly name given here replace the descriptor's own.
    FilterFactory factory(main, "headset", "My Headset");
    ASSERT_EQ(factory.create(*hive_, kInstanceId), NtStatus::Success);
    // There is one interface per category, in category order, all on the same reference string.
    ASSERT_EQ(factory.interfacePaths().size(), main.categories.size());
    for (size_t i = 0; i < main.categories.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& path = factory.interfacePaths()[i];
        EXPECT_EQ(path, "\\\\?\\USB#VID_3A7E&PID_4B03#0001#" + main.categories[i].toString(false) + "\\headset");
        EXPECT_EQ(stringValue(factory.interfaceKeyPaths()[i], "CLSID"), "{17CCA71B-ECD7-11D0-B908-00A0C9223196}");
        EXPECT_EQ(stringValue(factory.interfaceKeyPaths()[i], "FriendlyName"), "My Headset");

        // What the application does with an audio interface path: cut the last
        // component, append the control filter's reference string.
        const std::string control = path.substr(0, path.rfind('\\') + 1) + "xmosctl";
        if (main.categories[i] == kCategoryAudio) {
            EXPECT_EQ(control, "\\\\?\\USB#VID_3A7E&PID_4B03#0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\xmosctl");
        }
    }
}

TEST_F(FilterFactoryTest, BothFiltersOfOneDeviceLiveSideBySide) {
    FilterFactory control(controlFilterDescriptor());
    FilterFactory main(*mainFilterDescriptor(44100));
    ASSERT_EQ(control.create(*hive_, kInstanceId), NtStatus::Success);
    ASSERT_EQ(main.create(*hive_, kInstanceId), NtStatus::Success);
    // The two filters register under distinct keys in one hive, and each keeps its own friendly
    // name.
    EXPECT_NE(control.interfaceKeyPaths()[0], main.interfaceKeyPaths()[0]);
    EXPECT_EQ(stringValue(control.interfaceKeyPaths()[0], "FriendlyName"), control.displayName());
    EXPECT_EQ(stringValue(main.interfaceKeyPaths()[0], "FriendlyName"), main.displayName());
}

TEST_F(FilterFactoryTest, InterfacesAreEnabledOnlyAfterCreation) {
    FilterFactory factory(controlFilterDescriptor());
    // Before create there are no paths, and enableInterfaces is refused with InvalidDeviceRequest.
    EXPECT_FALSE(factory.created());
    EXPECT_TRUE(factory.interfacePaths().empty());
    EXPECT_EQ(factory.enableInterfaces(), NtStatus::InvalidDeviceRequest);
    EXPECT_FALSE(factory.interfacesEnabled());

    ASSERT_EQ(factory.create(*hive_, kInstanceId), NtStatus::Success);
    // create registers the interfaces but does not enable them; that takes a separate
    // enableInterfaces.
    EXPECT_FALSE(factory.interfacesEnabled());
    EXPECT_EQ(factory.enableInterfaces(), NtStatus::Success);
    EXPECT_TRUE(factory.interfacesEnabled());
    factory.disableInterfaces();
    EXPECT_FALSE(factory.interfacesEnabled());
    EXPECT_EQ(factory.interfacePaths().size(), 1u); // the paths outlive the enable state

    // A second create on the same factory is refused.
    EXPECT_EQ(factory.create(*hive_, kInstanceId), NtStatus::InvalidDeviceRequest);
}

TEST_F(FilterFactoryTest, RefusesWhatWouldMakeABrokenPath) {
    struct Case {
        const char* name;
        std::string instanceId;
        std::string reference;
    };
    // Each case would yield a malformed path: an empty device part, an empty last component, or a
    // reference string that adds a component of its own.
    const Case cases[] = {
        {"empty instance id", "", "xmosctl"},
        {"empty reference string", kInstanceId, ""},
        {"reference string with a path separator", kInstanceId, "a\\b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterFactory factory(controlFilterDescriptor(), c.reference, "Name");
        EXPECT_EQ(factory.create(*hive_, c.instanceId), NtStatus::InvalidParameter);
        EXPECT_FALSE(factory.created());
        EXPECT_TRUE(factory.interfacePaths().empty());
    }
}

TEST_F(FilterFactoryTest, RegistryFailureLeavesTheFactoryUncreated) {
    FilterFactory factory(*mainFilterDescriptor(96000));
    // With registry writes failing, create must fail and leave no paths behind. Enabling then
    // stays refused.
    hive_->setWritesFail(true);
    EXPECT_NE(factory.create(*hive_, kInstanceId), NtStatus::Success);
    EXPECT_FALSE(factory.created());
    EXPECT_TRUE(factory.interfacePaths().empty());
    EXPECT_EQ(factory.enableInterfaces(), NtStatus::InvalidDeviceRequest);

    hive_->setWritesFail(false);
    // The same factory can be created once writes work again. Index 2 is the third category,
    // capture, showing that every category got its key.
    ASSERT_EQ(factory.create(*hive_, kInstanceId), NtStatus::Success);
    EXPECT_EQ(stringValue(factory.interfaceKeyPaths()[2], "CLSID"), "{17CCA71B-ECD7-11D0-B908-00A0C9223196}");
}

} // namespace
