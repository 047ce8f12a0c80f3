/*
 * Holds the table of every setting: its persisted name, its default, and the rule and bounds a
 * stored value must meet. isValidSetting applies the rule of one entry. defaults() fills a record
 * from the default column.
 */
#include "core/SettingsRecord.h"

#include "protocol/ControlCodes.h"

namespace headset::driver {

namespace {
// The upper bound of the six stream volume entries, taken from the protocol's largest volume
// level.
constexpr auto kVolumeMax = static_cast<int32_t>(protocol::kMaxVolumeLevel);
} // namespace

// SettingsStore looks entries up by the enum's numeric value, so the entries must stay in the same
// order as Setting.
const std::array<SettingDescriptor, kSettingCount> kSettingTable = {{
    {Setting::Rate, "rate", 48000, Validity::RateSet, 0, 0},
    {Setting::UsbBuf, "usbbuf", 5, Validity::UsbBufRange, kUsbBufferMin, kUsbBufferMax},
    {Setting::AsioBuf, "asiobuf", 128, Validity::AsioBufSet, 0, 0},
    // The volumes load in the range SET_VOLUME accepts live, so a level the
    // user set comes back unchanged after a restart.
    {Setting::Play12Vol, "play12vol", 100, Validity::UnsignedUpTo, 0, kVolumeMax},
    {Setting::Play34Vol, "play34vol", 100, Validity::UnsignedUpTo, 0, kVolumeMax},
    {Setting::Rec12Vol, "rec12vol", 100, Validity::UnsignedUpTo, 0, kVolumeMax},
    {Setting::Rec34Vol, "rec34vol", 100, Validity::UnsignedUpTo, 0, kVolumeMax},
    {Setting::PlayMainVol, "playmainvol", 100, Validity::UnsignedUpTo, 0, kVolumeMax},
    {Setting::RecMainVol, "recmainvol", 100, Validity::UnsignedUpTo, 0, kVolumeMax},
    {Setting::SwitchMonitor, "switchMonitor", 0, Validity::Any, 0, 0},
    {Setting::SwitchDodge, "switchDodge", 0, Validity::Any, 0, 0},
    {Setting::SwitchProcessMusic, "switchProcessMusic", 0, Validity::Any, 0, 0},
    {Setting::SwitchCloseMic, "switchCloseMic", 0, Validity::Any, 0, 0},
    {Setting::SwitchCloseMusic, "switchCloseMusic", 0, Validity::Any, 0, 0},
    {Setting::SwitchCloseLive, "switchCloseLive", 0, Validity::Any, 0, 0},
    {Setting::SwitchCloseInrec, "switchCloseInrec", 0, Validity::Any, 0, 0},
    {Setting::SwitchMic6DB, "switchMic6DB", 0, Validity::Any, 0, 0},
    {Setting::SwitchLrReverse, "switchLrReverse", 0, Validity::Any, 0, 0},
    {Setting::HwPlayVol12, "hwPlayVol12", 100, Validity::UnsignedUpTo, 0, 100},
    {Setting::VirtualMicVol12, "virtualMicVol12", 100, Validity::UnsignedUpTo, 0, 100},
    {Setting::HwK2Vol, "hwK2Vol", -241, Validity::SignedRange, -7264, -241},
    {Setting::HwK2bVol, "hwK2bVol", -3584, Validity::SignedRange, -7264, -3584},
}};

// Only these three rates pass; any other value, such as 32000 or 0, is refused both here and by
// changeSampleRate.
bool isValidRate(int64_t rate) { return rate == 44100 || rate == 48000 || rate == 96000; }
bool isValidAsioBuffer(int64_t f) { return f == 32 || f == 64 || f == 128 || f == 256 || f == 512; }

bool isValidSetting(const SettingDescriptor& d, int32_t value) {
    switch (d.validity) {
        case Validity::RateSet: return isValidRate(value);
        case Validity::UsbBufRange: return isValidUsbBuffer(value);
        case Validity::AsioBufSet: return isValidAsioBuffer(value);
        // The comparison is unsigned, so negative values fail. For example, -1 becomes 4294967295,
        // which is above any maximum. The minimum column is not read for this rule.
        case Validity::UnsignedUpTo: return static_cast<uint32_t>(value) <= static_cast<uint32_t>(d.maximum);
        // Both ends are inclusive. For hwK2Vol, -7264 and -241 pass, and -240 or -7265 fail.
        case Validity::SignedRange: return value >= d.minimum && value <= d.maximum;
        case Validity::Any: return true;
    }
    // Reached only for a validity value that none of the cases covers; such a setting never
    // validates.
    return false;
}

SettingsRecord SettingsRecord::defaults() {
    SettingsRecord r;
    // Each setting in the table gets its default, for example rate 48000 and hwK2bVol -3584.
    for (const auto& d : kSettingTable) r[d.setting] = d.defaultValue;
    return r;
}

} // namespace headset::driver
