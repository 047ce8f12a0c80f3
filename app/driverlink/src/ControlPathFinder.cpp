/*
 * Finds the path of the driver's control interface. It scans devices of the audio interface
 * category for the first whose service name equals kServiceName, ignoring case, and takes that
 * device's instance id. It then lists the instance's interfaces in the same category and copies
 * the first one's path into the caller's buffer. The path's last component is replaced with
 * kControlReference. Each variable-length query runs twice, once for the size and once to fill a
 * buffer of that size, and any failed step makes find answer false.
 */
#include "driverlink/ControlPathFinder.h"

#include <cstring>
#include <vector>

#include "platform/DeviceInfoSet.h"
#include "platform/TextCompare.h"

namespace headset::driverlink {

using platform::CopyResult;
using platform::DeviceInfoSet;

void ControlPathFinder::copyInterfacePath(const char* source, PathBuffer& path) {
    // A longer source is cut to kPathCopyLimit - 1 characters so the terminator still fits.
    const size_t length = strnlen(source, kPathCopyLimit - 1);
    std::memcpy(path, source, length);
    path[length] = '\0';
}

void ControlPathFinder::replaceReferenceString(PathBuffer& path) {
    const char* slash = std::strrchr(path, '\\');
    // Everything after the last backslash is overwritten. For "a\b\old" the result is "a\b\"
    // followed by kControlReference. A path without a backslash keeps only its first character.
    const size_t at = slash ? static_cast<size_t>(slash - path) + 1 : 1;
    // at <= kPathCopyLimit - 1, so the component and its terminator always fit.
    std::memcpy(path + at, kControlReference, std::strlen(kControlReference) + 1);
}

bool ControlPathFinder::find(PathBuffer& path) {
    const auto devices = DeviceInfoSet::devicesWithInterface(platform::kAudioInterfaceCategory);
    if (!devices) return false;

    // deviceCount() serves as the "not found" value.
    size_t match = devices->deviceCount();
    for (size_t i = 0; i < devices->deviceCount(); ++i) {
        char service[kServiceNameBytes];
        size_t required = 0;
        // A service name too long for the buffer is not ours.
        if (devices->serviceName(i, service, sizeof service, &required) != CopyResult::Copied) continue;
        if (platform::equalsIgnoringCase(service, kServiceName)) {
            match = i;
            break;
        }
    }
    if (match == devices->deviceCount()) return false;

    // Size first: the query must report a short buffer and name a size.
    size_t required = 0;
    if (devices->instanceId(match, nullptr, 0, &required) != CopyResult::InsufficientBuffer || required == 0)
        return false;
    std::vector<char> instance(required);
    if (devices->instanceId(match, instance.data(), instance.size(), &required) != CopyResult::Copied) return false;

    // Only interface 0 of the matched instance is taken; required is reused from the instance-id
    // query.
    const auto interfaces = DeviceInfoSet::interfacesOfInstance(platform::kAudioInterfaceCategory, instance.data());
    if (!interfaces) return false;
    if (interfaces->interfacePath(0, nullptr, 0, &required) != CopyResult::InsufficientBuffer || required == 0)
        return false;
    std::vector<char> interfacePath(required);
    if (interfaces->interfacePath(0, interfacePath.data(), interfacePath.size(), &required) != CopyResult::Copied)
        return false;

    copyInterfacePath(interfacePath.data(), path);
    replaceReferenceString(path);
    return true;
}

} // namespace headset::driverlink
