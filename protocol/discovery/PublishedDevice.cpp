/*
 * Reads and writes the device.info text, and derives socket paths from interface paths. An
 * interface path is split at its last backslash: the part after it is the reference string, which
 * names a socket file in the device folder, and a "{...}" just before that backslash is the
 * category. formatDeviceInfo writes the key lines that parseDeviceInfo reads back. The control and
 * main socket lookups search the parsed interfaces.
 */
#include "discovery/PublishedDevice.h"

#include <algorithm>
#include <cctype>

#include "protocol/HostWire.h"

namespace headset::discovery {

namespace {

constexpr std::string_view kControlReference = "xmosctl";

// A trailing '\r' is stripped so files with CRLF line ends parse. A leading '\r' is not stripped.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The size check comes first, so std::equal never reads past the end of b. Each char goes
    // through unsigned char because tolower of a negative char is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string referenceString(std::string_view interfacePath) {
    // "\\?\USB#X#{g}\headset" gives "headset". A path with no backslash, or one that ends in a
    // backslash, gives an empty string.
    const size_t slash = interfacePath.rfind('\\');
    return slash == std::string_view::npos ? std::string() : std::string(interfacePath.substr(slash + 1));
}

std::string interfaceCategory(std::string_view interfacePath) {
    const size_t slash = interfacePath.rfind('\\');
    // A '}' must sit right before the last backslash. Then "#{" is searched backwards from there.
    // For "...#0001#{6994ad04-...}\headset" the substring runs from '{' through '}'.
    if (slash == std::string_view::npos || slash == 0 || interfacePath[slash - 1] != '}') return {};
    const size_t open = interfacePath.rfind("#{", slash);
    if (open == std::string_view::npos) return {};
    return std::string(interfacePath.substr(open + 1, slash - open - 1));
}

std::string folderName(std::string_view instanceId) {
    std::string name(instanceId);
    // "USB\VID_3A7E&PID_4B03\0001" becomes "USB#VID_3A7E&PID_4B03#0001", a single path component.
    for (char& c : name)
        if (c == '\\' || c == '/') c = '#';
    return name;
}

bool PublishedDevice::hasInterfaceOf(std::string_view category) const {
    return std::any_of(interfaces.begin(), interfaces.end(),
                       [&](const DeviceInterface& i) { return equalsIgnoringCase(i.category, category); });
}

std::string PublishedDevice::socketFor(const std::string& interfacePath) const {
    const std::string reference = referenceString(interfacePath);
    // Empty references are refused, as are ones with a leading '.' (which covers hidden names and
    // "..") or any '/'. This keeps the socket a direct child of folder.
    if (reference.empty() || reference.front() == '.' || reference.find('/') != std::string::npos) return {};
    return folder + "/" + reference + protocol::host::kSocketSuffix;
}

std::string PublishedDevice::controlSocket() const {
    for (const DeviceInterface& i : interfaces) {
        const size_t slash = i.path.rfind('\\');
        if (slash == std::string::npos) continue;
        // For each interface, builds the path with the same prefix and kControlReference as its
        // last component. It returns that path's socket only when the device lists exactly that
        // path; the comparison is case-sensitive.
        const std::string control = i.path.substr(0, slash + 1) + std::string(kControlReference);
        for (const DeviceInterface& j : interfaces)
            if (j.path == control) return socketFor(control);
    }
    return {};
}

std::string PublishedDevice::mainSocket() const {
    for (const DeviceInterface& i : interfaces)
        if (referenceString(i.path) != kControlReference) return socketFor(i.path);
    return {};
}

std::string formatDeviceInfo(std::string_view service, std::string_view instanceId,
                             const std::vector<std::string>& interfacePaths, std::string_view displayName) {
    std::string info = "service " + std::string(service) + "\ninstance " + std::string(instanceId) + "\n";
    for (const std::string& path : interfacePaths) {
        info += "interface " + path + "\n";
        // The category line goes right after its interface line and only when the path has a
        // category, which is the order the parser expects.
        if (const std::string c = interfaceCategory(path); !c.empty()) info += "category " + c + "\n";
    }
    std::string name(displayName);
    for (char& c : name)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (const std::string_view shown = trimmed(name); !shown.empty()) info += "name " + std::string(shown) + "\n";
    return info;
}

bool parseDeviceInfo(std::string_view text, PublishedDevice& out) {
    // Fields are cleared first so a reused out keeps no old values. folder is left as the caller
    // set it.
    out.service.clear();
    out.instanceId.clear();
    out.displayName.clear();
    out.interfaces.clear();
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // A last line without a newline is still read, because npos turns the remaining text
        // empty.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t space = line.find_first_of(" \t");
        // A line with only a key is skipped. "name " trims to "name", so it sets nothing.
        if (space == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, space);
        std::string value(trimmed(line.substr(space + 1)));
        if (key == "service") {
            // For service, instance and name, a repeated key overwrites the earlier value.
            out.service = std::move(value);
        } else if (key == "instance") {
            out.instanceId = std::move(value);
        } else if (key == "name") {
            out.displayName = std::move(value);
        } else if (key == "interface") {
            // Each interface starts with an empty category, and a later category line fills it
            // only once. A category line before any interface line is dropped.
            out.interfaces.push_back({std::move(value), {}});
        } else if (key == "category") {
            // A category line describes the interface line before it.
            if (!out.interfaces.empty() && out.interfaces.back().category.empty())
                out.interfaces.back().category = std::move(value);
        }
    }
    // Unknown keys are ignored. Success needs both a service and an instance.
    return !out.service.empty() && !out.instanceId.empty();
}

} // namespace headset::discovery
