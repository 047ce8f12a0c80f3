#pragma once
// Finds the path of the driver's control filter: the first present audio
// device whose service is the driver's, its first audio interface path, and
// that path with its reference-string component replaced by "xmosctl".
// The device client and the ASIO engine both open what this finds.
#include <cstddef>

namespace headset::driverlink {

class ControlPathFinder {
public:
    static constexpr const char* kServiceName = "brimvolta-velorcn-service";
    static constexpr const char* kControlReference = "xmosctl";
    static constexpr size_t kServiceNameBytes = 256;
    static constexpr size_t kPathChars = 1024;
    // Characters copied from the system's interface path, terminator included.
    static constexpr size_t kPathCopyLimit = 1000;

    using PathBuffer = char[kPathChars];

    // False when no device matches, or its instance or interface cannot be
    // read; `path` then holds nothing useful.
    static bool find(PathBuffer& path);

    // Copies at most kPathCopyLimit - 1 characters of `source` and a terminator.
    static void copyInterfacePath(const char* source, PathBuffer& path);
    // Puts "xmosctl" right after the last backslash (at index 1 when there is none).
    static void replaceReferenceString(PathBuffer& path);
};

} // namespace headset::driverlink
