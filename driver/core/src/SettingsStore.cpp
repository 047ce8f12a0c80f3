/*
 * Persists settings as DWORD values under one registry key. load starts from the defaults and
 * keeps each stored value that is a four-byte DWORD and passes isValidSetting. A missing, mistyped
 * or out-of-range value therefore falls back to its default instead of failing the load. save
 * writes the settings listed in kSaveOrder, and writeOne writes a single one. If the key cannot be
 * opened, all three give up quietly.
 */
#include "core/SettingsStore.h"

#include <memory>

namespace headset::driver {

using protocol::NtStatus;

namespace {

// Indexes by the enum value, which relies on kSettingTable being in enum order.
const SettingDescriptor& descriptorOf(Setting s) { return kSettingTable[static_cast<size_t>(s)]; }

// The order in which a save writes the values.
constexpr Setting kSaveOrder[] = {
    Setting::HwPlayVol12,
    Setting::VirtualMicVol12,
    Setting::HwK2Vol,
    Setting::HwK2bVol,
    Setting::Play12Vol,
    Setting::Play34Vol,
    Setting::Rec12Vol,
    Setting::Rec34Vol,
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
};

} // namespace

SettingsStore::SettingsStore(kernel::RegistryHive& hive, std::string serviceKeyPath)
    : hive_(hive), keyPath_(std::move(serviceKeyPath)) {}

SettingsRecord SettingsStore::load() const {
    SettingsRecord record = SettingsRecord::defaults();
    std::unique_ptr<kernel::RegistryKey> key;
    // If the key cannot be opened, the caller gets the full default record.
    if (hive_.openKey(keyPath_, true, key) != NtStatus::Success) return record;
    for (const auto& d : kSettingTable) {
        kernel::RegistryValue v;
        if (key->queryValue(d.name, v) != NtStatus::Success) continue;
        if (v.type != kernel::RegistryValueType::Dword || v.data.size() != 4) continue;
        // The bytes are read as little-endian and reinterpreted as signed. For example, {0x0F,
        // 0xFF, 0xFF, 0xFF} gives -241, so negative settings such as hwK2Vol come back intact.
        const int32_t value = static_cast<int32_t>(v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                                                   (static_cast<uint32_t>(v.data[3]) << 24));
        if (isValidSetting(d, value)) record[d.setting] = value;
    }
    return record;
}

// Writes only the settings in kSaveOrder. Rate, usbbuf and asiobuf are not part of a full save.
// The rate is written through its own path, for example by changeSampleRate.
void SettingsStore::save(const SettingsRecord& record) const {
    std::unique_ptr<kernel::RegistryKey> key;
    if (hive_.openKey(keyPath_, true, key) != NtStatus::Success) return;
    // Negative values are stored as their two's-complement bit pattern, which load turns back into
    // the same signed value.
    for (Setting s : kSaveOrder) key->setDword(descriptorOf(s).name, static_cast<uint32_t>(record[s]));
}

void SettingsStore::writeOne(Setting s, int32_t value) const {
    std::unique_ptr<kernel::RegistryKey> key;
    if (hive_.openKey(keyPath_, true, key) != NtStatus::Success) return;
    key->setDword(descriptorOf(s).name, static_cast<uint32_t>(value));
}

} // namespace headset::driver
