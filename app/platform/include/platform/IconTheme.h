#pragma once
// Whether the desktop's icon theme can draw an application icon by name:
// the fallback theme "hicolor" (which every theme inherits) holds
// apps/<name>.png or .svg in one of its size folders, under one of the
// XDG data folders ($XDG_DATA_HOME, else ~/.local/share; then
// $XDG_DATA_DIRS, else /usr/local/share:/usr/share). An installed package
// puts its icon there; a build tree does not.
#include <string>

namespace headset::platform {

bool iconThemeHasIcon(const std::string& name);

} // namespace headset::platform
