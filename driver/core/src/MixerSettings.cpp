/*
 * Holds the mixer's settings as atomic words, fills in their defaults, and copies the live subset
 * to and from a stored settings record.
 */
#include "core/MixerSettings.h"

namespace headset::driver {

namespace {

// The values that are live mixer state, as opposed to stream configuration.
constexpr Setting kLiveSettings[] = {
    Setting::Play12Vol,
    Setting::Play34Vol,
    Setting::Rec12Vol,
    Setting::PlayMainVol,
    Setting::RecMainVol,
    Setting::SwitchMonitor,
    Setting::SwitchDodge,
    Setting::SwitchProcessMusic,
    Setting::SwitchCloseMic,
    Setting::SwitchCloseMusic,
    Setting::SwitchCloseLive,
    Setting::SwitchCloseInrec,
    Setting::SwitchMic6DB,
    Setting::SwitchLrReverse,
    Setting::HwPlayVol12,
    Setting::VirtualMicVol12,
    Setting::HwK2Vol,
    Setting::HwK2bVol,
};

} // namespace

MixerSettings::MixerSettings() {
    // A new device context: volumes 100, switches off, device gains at their
    // defaults.
    for (auto& w : words_) w.store(0, std::memory_order_relaxed);
    for (Setting s : {Setting::Play12Vol, Setting::Play34Vol, Setting::Rec12Vol, Setting::PlayMainVol,
                      Setting::RecMainVol, Setting::HwPlayVol12, Setting::VirtualMicVol12})
        set(s, 100);
    set(Setting::HwK2Vol, static_cast<uint32_t>(-241));
    set(Setting::HwK2bVol, static_cast<uint32_t>(-3584));
}

void MixerSettings::applyFromRecord(const SettingsRecord& record) {
    for (Setting s : kLiveSettings) {
        // SwitchMonitor is saved by copyToRecord but never restored from a record, so loading a
        // record leaves monitoring as it was.
        if (s == Setting::SwitchMonitor) continue;
        set(s, static_cast<uint32_t>(record[s]));
    }
}

void MixerSettings::copyToRecord(SettingsRecord& record) const {
    for (Setting s : kLiveSettings) record[s] = static_cast<int32_t>(get(s));
}

} // namespace headset::driver
