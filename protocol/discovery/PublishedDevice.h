#pragma once
// One device as the driver host publishes it, standing in for device setup
// enumeration on Windows: its folder, the contents of its device.info, and
// the sockets its interface paths lead to. The host writes device.info with
// formatDeviceInfo and every client (velorctl, the application's platform
// layer, the ALSA plug-in) reads it with parseDeviceInfo, so the two sides
// cannot drift apart.
//
// device.info has one "key value" per line (value to the end of the line,
// surrounding blanks ignored):
//   service brimvolta-velorcn-service
//   instance USB\VID_3A7E&PID_4B03\0001
//   interface \\?\USB#VID_3A7E&PID_4B03#0001#{6994ad04-...}\headset   (one line per interface)
//   category {6994ad04-...}                                           (of the interface line before it)
//   name K3 USB Gaming Headset                                        (the display name, when it has one)
// An interface path's last component (after the last '\') is the reference
// string; it names the socket "<reference string>.sock" in the folder.
#include <string>
#include <string_view>
#include <vector>

namespace headset::discovery {

struct DeviceInterface {
    std::string path;     // Windows-style, backslashes
    std::string category; // "{...}", compared ignoring case; empty when none was given
};

struct PublishedDevice {
    std::string folder; // absolute path of the device's folder
    std::string service;
    std::string instanceId;
    // The display name the driver gave the device (what a sound settings
    // page shows); empty when device.info has none.
    std::string displayName;
    std::vector<DeviceInterface> interfaces;

    bool hasInterfaceOf(std::string_view category) const;
    // The socket that opens an interface path. Empty for a path without a
    // reference string or one that could lead out of the folder.
    std::string socketFor(const std::string& interfacePath) const;
    // The control filter: an interface whose reference string is "xmosctl",
    // beside another interface of the same device (as the application finds it).
    std::string controlSocket() const;
    // The main filter: the first interface that is not the control filter.
    std::string mainSocket() const;
};

// The reference string of an interface path (after its last '\'), or empty.
std::string referenceString(std::string_view interfacePath);
// The interface class GUID in an interface path ("{...}" before the
// reference string), or empty.
std::string interfaceCategory(std::string_view interfacePath);
// A device's folder name: its instance id with '#' for '\' and '/'.
std::string folderName(std::string_view instanceId);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The text of device.info for a device; each interface's category is taken
// from its path. A display name is written on one line (line breaks in it
// become blanks) and left out when empty.
std::string formatDeviceInfo(std::string_view service, std::string_view instanceId,
                             const std::vector<std::string>& interfacePaths, std::string_view displayName = {});
// Reads a device.info text into `out` (its folder untouched); false when it
// names no service or no instance.
bool parseDeviceInfo(std::string_view text, PublishedDevice& out);

} // namespace headset::discovery
