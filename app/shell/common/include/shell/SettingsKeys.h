#pragma once
// Every key of the settings store. Int keys are read with readInt (absent:
// -1), text keys with readText (absent: empty), bool keys with readBool
// (absent: false). Switches are stored as "1" when on and as an empty value
// when off, which reads back as 0.

namespace headset::shell::keys {

// int: "1" on, empty off; on exactly when 1.
inline constexpr const char* eqSwitch = "eq switch";
// text: the EQ component's state, size-prefixed base-64 ("<bytes>.<data>").
inline constexpr const char* eqState = "eq2 state";
// text: the states and names of the three user EQ slots (index 0 = slot 1).
inline constexpr const char* diyEqState[3] = {"diyeq1", "diyeq2", "diyeq3"};
inline constexpr const char* diyEqName[3] = {"diyRename1", "diyRename2", "diyRename3"};
// int: "1" on, empty off; on exactly when 1.
inline constexpr const char* surroundSwitch = "v71 switch";
// int: 1 small, 2 medium, 3 big; other values select nothing.
inline constexpr const char* surroundType = "v71 type";
// int: empty (plain voice), 1 (singing) or 2 (voice change); and the effect's
// index, empty for 0.
inline constexpr const char* micType = "mic type";
inline constexpr const char* micIndex = "mic index";
// int: "1" on, empty off; on when 1 or absent (-1).
inline constexpr const char* encSwitch = "enc switch";
// int 0..100, written by nothing; absent: amount 100.
inline constexpr const char* encAmount = "enc val";
// text: recently opened graph files, new-line separated, most recent first.
inline constexpr const char* recentGraphFiles = "recentFilterGraphFiles";
// bool, written by nothing reachable.
inline constexpr const char* doublePrecisionProcessing = "doublePrecisionProcessing";
inline constexpr const char* autoScalePluginWindows = "autoScalePluginWindows";
// text: lines "<plug-in identifier>:<0 scaled | 1 not scaled>".
inline constexpr const char* autoScalePlugins = "autoScalePlugins";

} // namespace headset::shell::keys
