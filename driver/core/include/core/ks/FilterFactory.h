#pragma once
// The registration of one filter on the device: a device interface per
// filter category, each with its registry key carrying what the Windows
// audio stack reads before it opens the filter ("CLSID" = the kernel-
// streaming proxy, "FriendlyName" = the display name).
//
// Interface path, per category (Windows style, the GUID in lower case):
//   \\?\<instance id with '#' for '\'>#{category}\<reference string>
// The last component is always the reference string; the application cuts
// it off an audio interface path and appends "xmosctl" to reach the control
// filter.
//
// Registry key, per category:
//   \Registry\Machine\SYSTEM\CurrentControlSet\Control\DeviceClasses\{category}
//     \##?#<instance id with '#'>#{category}\#<reference string>
// The values go into this interface key itself rather than its "Device
// Parameters" subkey: the registry store keeps one file per key path and the
// subkey's path would outgrow a file name.
//
// Lifecycle (passive level, serialised by the device's control mutex):
// create once, enable, disable on removal or rate change. A factory that was
// never created has no paths and cannot be enabled.
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "core/ks/FilterDescriptor.h"
#include "kernel/Registry.h"
#include "protocol/NtStatus.h"

namespace headset::driver::ks {

class FilterFactory {
public:
    FilterFactory(const FilterDescriptor& descriptor, std::string_view referenceString, std::string_view displayName);
    // With the descriptor's own reference string and display name.
    explicit FilterFactory(const FilterDescriptor& descriptor);

    // Writes the interface keys for every category. STATUS_INVALID_PARAMETER
    // for an empty instance id or reference string (or one with a '\', which
    // would end the path component early); STATUS_INVALID_DEVICE_REQUEST when
    // already created; the registry's status if a write fails (the factory
    // then stays uncreated).
    protocol::NtStatus create(kernel::RegistryHive& hive, const std::string& deviceInstanceId);

    // STATUS_INVALID_DEVICE_REQUEST before create.
    protocol::NtStatus enableInterfaces();
    void disableInterfaces();
    bool interfacesEnabled() const { return enabled_.load(); }
    bool created() const { return created_; }

    // One per category, in the descriptor's category order; empty before create.
    const std::vector<std::string>& interfacePaths() const { return paths_; }
    // The registry key of each interface, in the same order.
    const std::vector<std::string>& interfaceKeyPaths() const { return keyPaths_; }

    const FilterDescriptor& descriptor() const { return descriptor_; }
    const std::string& referenceString() const { return referenceString_; }
    const std::string& displayName() const { return displayName_; }

    static constexpr std::string_view kClsidValue = "CLSID";
    static constexpr std::string_view kFriendlyNameValue = "FriendlyName";

private:
    const FilterDescriptor& descriptor_;
    std::string referenceString_;
    std::string displayName_;
    std::vector<std::string> paths_;
    std::vector<std::string> keyPaths_;
    bool created_ = false;
    std::atomic<bool> enabled_{false}; // read by the host's threads
};

} // namespace headset::driver::ks
