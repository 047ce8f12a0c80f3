#pragma once
// Commands posted to the main window with juce::Component::postCommandMessage
// by the windows and pages that want something of it.

namespace headset::shell {

inline constexpr int commandMinimise = 1001;
inline constexpr int commandHide = 1002;
// The interface language changed: every page applies its texts again.
inline constexpr int commandRefreshTexts = 8001;

} // namespace headset::shell
