#pragma once
// What a notification-area host needs to know about an icon window. On X11
// the icon is a small top-level window that the tray host embeds (system
// tray and XEmbed protocols). Hosts size the icon's slot from the window's
// size hints and keep it shown only while the window's _XEMBED_INFO says
// "mapped". JUCE's icon window has neither when it is docked, and JUCE maps
// the window itself: a host that hides the window while embedding it (GTK's
// socket does) then takes it for unmapped and gives it a slot 1 pixel wide.
namespace headset::platform {

// Whether an XEmbed tray host runs on the default screen: some client owns
// the screen's _NET_SYSTEM_TRAY_S<n> selection. False without a display.
bool xembedTrayHostPresent();

// Gives the X window (its id as an integer) _XEMBED_INFO (protocol version
// 0, mapped) and size hints of exactly width x height (minimum, base and
// maximum), and that size. Call before the dock request. False without a
// display.
bool prepareTrayIconWindow(unsigned long window, int width, int height);

// Writes _XEMBED_INFO and the size hints again, which a host notices: it
// maps the window and sizes its slot anew. Needed after the host has
// embedded the window, and whenever JUCE has replaced the size hints with
// its own (it does on every move or resize, including those the host makes).
bool reassertTrayIconWindow(unsigned long window, int width, int height);

} // namespace headset::platform
