#pragma once
// The live mixer settings: volumes in percent, switches (any 32-bit value,
// nonzero = on) and the device gains. Control requests store each word with
// one aligned 32-bit store and the mixer reads them without a lock; a change
// that lands while a block is mixed takes effect in that block or the next.
#include <atomic>
#include <cstdint>

#include "core/SettingsRecord.h"

namespace headset::driver {

class MixerSettings {
public:
    MixerSettings();

    uint32_t get(Setting s) const { return words_[index(s)].load(std::memory_order_relaxed); }
    int32_t getSigned(Setting s) const { return static_cast<int32_t>(get(s)); }
    void set(Setting s, uint32_t v) { words_[index(s)].store(v, std::memory_order_relaxed); }
    bool on(Setting s) const { return get(s) != 0; }

    // Start: everything but switchMonitor (the monitor always starts off),
    // "rate", "usbbuf", "asiobuf" and "rec34vol", which live elsewhere.
    void applyFromRecord(const SettingsRecord& record);
    // Save: the live values go back into the record.
    void copyToRecord(SettingsRecord& record) const;

private:
    static size_t index(Setting s) { return static_cast<size_t>(s); }
    std::atomic<uint32_t> words_[kSettingCount];
};

} // namespace headset::driver
