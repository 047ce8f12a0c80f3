#pragma once
// Text comparison as the English (United States, locale 1033) collation does
// it when case is ignored: letters A-Z and a-z fold together, every other
// byte compares as itself. Device names, service names and interface paths
// are plain ASCII, so nothing beyond that fold is needed.
#include <string_view>

namespace headset::platform {

bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace headset::platform
