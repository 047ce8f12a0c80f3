#pragma once
// Where the driver host publishes its devices and how a client lists them:
//   <runtime dir>/velorcn/                 the publish root (0700), with hostctl.sock
//   <runtime dir>/velorcn/devices/<name>/  one folder per device (see PublishedDevice.h)
// The runtime dir is what a --runtime-dir option says, else
// $VELORCN_RUNTIME_DIR, else $XDG_RUNTIME_DIR, else /tmp/velorcn-<uid>: the
// host, velorctl, the application and the ALSA plug-in all take it from here.
#include <optional>
#include <string>
#include <vector>

#include "discovery/PublishedDevice.h"

namespace headset::discovery {

std::string defaultRuntimeDir();
std::string publishRoot(const std::string& runtimeDir);
std::string devicesFolder(const std::string& runtimeDir);

// Every published device, in the order of their folder names (so "the first
// device" is the same on every walk). Folders being assembled (hidden
// names) or removed (no device.info) are left out. A missing devices folder
// is an empty list (no host running); nullopt only when the folder exists
// but cannot be read.
std::optional<std::vector<PublishedDevice>> listDevices(const std::string& runtimeDir);
// The devices of the driver's own service (named in any case).
std::vector<PublishedDevice> driverDevices(const std::string& runtimeDir);

} // namespace headset::discovery
