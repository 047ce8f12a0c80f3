#pragma once
// The 22 values the driver keeps in its service key, their defaults and the
// values a load accepts. The table is the single description of the record.
#include <array>
#include <cstdint>
#include <string_view>

#include "core/UsbBufferLevel.h"

namespace headset::driver {

enum class Setting : int {
    Rate,
    UsbBuf,
    AsioBuf,
    Play12Vol,
    Play34Vol,
    Rec12Vol,
    Rec34Vol,
    PlayMainVol,
    RecMainVol,
    SwitchMonitor,
    SwitchDodge,
    SwitchProcessMusic,
    SwitchCloseMic,
    SwitchCloseMusic,
    SwitchCloseLive,
    SwitchCloseInrec,
    SwitchMic6DB,
    SwitchLrReverse,
    HwPlayVol12,
    VirtualMicVol12,
    HwK2Vol,
    HwK2bVol,
    Count
};
constexpr size_t kSettingCount = static_cast<size_t>(Setting::Count);

enum class Validity {
    RateSet,      // 44100, 48000, 96000
    UsbBufRange,  // kUsbBufferMin..kUsbBufferMax
    AsioBufSet,   // 32, 64, 128, 256, 512
    UnsignedUpTo, // 0..max compared as unsigned (a negative value is out of range)
    SignedRange,  // min..max as signed
    Any,
};

struct SettingDescriptor {
    Setting setting;
    std::string_view name;
    int32_t defaultValue;
    Validity validity;
    int32_t minimum;
    int32_t maximum;
};

extern const std::array<SettingDescriptor, kSettingCount> kSettingTable;

bool isValidSetting(const SettingDescriptor& d, int32_t value);
bool isValidRate(int64_t rate);
bool isValidAsioBuffer(int64_t frames);

struct SettingsRecord {
    std::array<int32_t, kSettingCount> values{};

    static SettingsRecord defaults();
    int32_t& operator[](Setting s) { return values[static_cast<size_t>(s)]; }
    int32_t operator[](Setting s) const { return values[static_cast<size_t>(s)]; }
};

} // namespace headset::driver
