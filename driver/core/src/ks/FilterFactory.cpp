/*
 * Registers a filter's device interfaces in a registry hive, one per category of its descriptor.
 * For each category it writes the proxy CLSID and the friendly name under that category's
 * DeviceClasses key, and it keeps the resulting interface paths and key paths. create runs once;
 * enableInterfaces is only allowed after it and sets a flag, which disableInterfaces clears.
 */
#include "core/ks/FilterFactory.h"

#include <algorithm>
#include <memory>

namespace headset::driver::ks {

using protocol::NtStatus;

namespace {

constexpr std::string_view kDeviceClassesKey = "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\";

// "USB\VID_3A7E&PID_4B03\0001" -> "USB#VID_3A7E&PID_4B03#0001"
std::string hashedInstanceId(const std::string& instanceId) {
    std::string s = instanceId;
    std::replace(s.begin(), s.end(), '\\', '#');
    return s;
}

} // namespace

FilterFactory::FilterFactory(const FilterDescriptor& descriptor, std::string_view referenceString,
                             std::string_view displayName)
    : descriptor_(descriptor), referenceString_(referenceString), displayName_(displayName) {}

// Uses the descriptor's own reference string and display name.
FilterFactory::FilterFactory(const FilterDescriptor& descriptor)
    : FilterFactory(descriptor, descriptor.referenceString, descriptor.displayName) {}

NtStatus FilterFactory::create(kernel::RegistryHive& hive, const std::string& deviceInstanceId) {
    // A second create is refused. created_ is set only after every category succeeds, so after a
    // failure create may be called again.
    if (created_) return NtStatus::InvalidDeviceRequest;
    // The reference string becomes the last component of each path, so it must be non-empty and
    // contain no backslash.
    if (deviceInstanceId.empty() || referenceString_.empty() ||
        referenceString_.find('\\') != std::string::npos)
        return NtStatus::InvalidParameter;

    const std::string instance = hashedInstanceId(deviceInstanceId);
    const std::string clsid = kProxyClsid.toString(true);
    std::vector<std::string> paths, keyPaths;
    for (const Guid& category : descriptor_.categories) {
        const std::string cat = category.toString(false);
        // For instance "USB#VID_3A7E&PID_4B03#0001", category string C and reference "headset",
        // this gives \\?\USB#VID_3A7E&PID_4B03#0001#C\headset, and the key path ends in
        // C\##?#USB#VID_3A7E&PID_4B03#0001#C\#headset.
        paths.push_back("\\\\?\\" + instance + "#" + cat + "\\" + referenceString_);
        keyPaths.push_back(std::string(kDeviceClassesKey) + cat + "\\##?#" + instance + "#" + cat + "\\#" +
                           referenceString_);

        std::unique_ptr<kernel::RegistryKey> key;
        NtStatus s = hive.openKey(keyPaths.back(), true, key);
        if (s == NtStatus::Success) s = key->setString(kClsidValue, clsid);
        if (s == NtStatus::Success) s = key->setString(kFriendlyNameValue, displayName_);
        // The first failing open or write ends create with that status. Keys written for earlier
        // categories are left in place.
        if (s != NtStatus::Success) return s;
    }
    // Paths are stored only once all categories succeed, so paths_ and keyPaths_ never hold a
    // partial list.
    paths_ = std::move(paths);
    keyPaths_ = std::move(keyPaths);
    created_ = true;
    return NtStatus::Success;
}

NtStatus FilterFactory::enableInterfaces() {
    if (!created_) return NtStatus::InvalidDeviceRequest;
    enabled_ = true;
    return NtStatus::Success;
}

void FilterFactory::disableInterfaces() { enabled_ = false; }

} // namespace headset::driver::ks
