#pragma once
// Opening a web address in the user's browser. The address comes from a
// data file, so it reaches the desktop's opener as one argument of its own,
// never through a shell, and only http and https addresses are opened.
#include <string>
#include <string_view>

namespace headset::platform {

// True for "http://..." and "https://..." (scheme in any case) with a host
// part and no spaces or control characters.
bool isOpenableWebAddress(std::string_view address);

// Starts opener (xdg-open unless told otherwise; found on PATH) with the
// address as its only argument, detached from this process. Returns an
// error text, empty when the opener was started.
std::string openWebAddress(std::string_view address, const char* opener = "xdg-open");

} // namespace headset::platform
