// Settings in the service key: what a start loads, what stop, removal and
// shutdown save, and what survives a restart of the device.
#include "DriverFixture.h"
#include "core/SettingsRecord.h"

#include <fstream>

namespace headset::drivertest {
namespace {

using protocol::MixerState;
using protocol::SetCommand;

// The fixture adds nothing; each test stores values, then plugs in or restarts on its own.
class SettingsTest : public DriverFixture {};

TEST(SettingsTable, RowsAreInSettingOrder) {
    // Rows are looked up by a Setting's numeric value, as the invalid-values test does, which
    // holds only while row i describes setting i.
    for (size_t i = 0; i < driver::kSettingCount; ++i)
        EXPECT_EQ(static_cast<size_t>(driver::kSettingTable[i].setting), i) << driver::kSettingTable[i].name;
}

TEST_F(SettingsTest, AnEmptyServiceKeyStartsWithTheDefaults) {
    // Nothing is stored before the first plug-in, so every setting comes from its default.
    plugIn("k1");
    const auto s = deviceState();
    EXPECT_EQ(s.sampleRate, 48000u);
    EXPECT_EQ(s.usbBuffer, 5u);
    EXPECT_EQ(s.asioBuffer, 128u);
    const auto m = mixerState();
    for (auto w : {MixerState::Play12Vol, MixerState::Play34Vol, MixerState::PlayMainVol, MixerState::RecMainVol,
                   MixerState::Rec12Vol})
        EXPECT_EQ(m[w], 100u);
    for (auto w : {MixerState::SwitchMonitor, MixerState::SwitchDodge, MixerState::SwitchProcessMusic,
                   MixerState::SwitchCloseMic, MixerState::SwitchCloseMusic, MixerState::SwitchCloseLive,
                   MixerState::SwitchCloseInrec, MixerState::SwitchMic6DB, MixerState::SwitchLrReverse})
        EXPECT_EQ(m[w], 0u);
}

// Stored values that are out of their valid set keep the default.
TEST_F(SettingsTest, InvalidStoredValuesKeepTheDefault) {
    // stored is the raw DWORD written to the key; loaded is the signed value the record must hold,
    // so a stored -7264 reads back as -7264.
    struct Case {
        const char* name;
        uint32_t stored;
        driver::Setting setting;
        int32_t loaded;
    } cases[] = {
        {"recmainvol", 151, driver::Setting::RecMainVol, 100},
        {"recmainvol", 150, driver::Setting::RecMainVol, 150},
        {"rec12vol", 150, driver::Setting::Rec12Vol, 150},
        {"rec12vol", 151, driver::Setting::Rec12Vol, 100},
        {"play12vol", static_cast<uint32_t>(-5), driver::Setting::Play12Vol, 100}, // negative counts as out of range
        // Every volume SET_VOLUME takes (0..150) loads as it was stored.
        {"play12vol", 150, driver::Setting::Play12Vol, 150},
        {"play34vol", 150, driver::Setting::Play34Vol, 150},
        {"playmainvol", 150, driver::Setting::PlayMainVol, 150},
        {"playmainvol", 151, driver::Setting::PlayMainVol, 100},
        {"hwPlayVol12", 101, driver::Setting::HwPlayVol12, 100},
        {"hwK2Vol", 0, driver::Setting::HwK2Vol, -241},
        {"hwK2Vol", static_cast<uint32_t>(-7264), driver::Setting::HwK2Vol, -7264},
        {"hwK2Vol", static_cast<uint32_t>(-241), driver::Setting::HwK2Vol, -241}, // the upper bound
        {"hwK2bVol", static_cast<uint32_t>(-3583), driver::Setting::HwK2bVol, -3584},
        {"hwK2bVol", static_cast<uint32_t>(-3584), driver::Setting::HwK2bVol, -3584}, // the upper bound
        {"rate", 22050, driver::Setting::Rate, 48000},
        {"usbbuf", 9, driver::Setting::UsbBuf, 5},
        {"asiobuf", 96, driver::Setting::AsioBuf, 128},
        {"switchDodge", 0xFFFFFFFF, driver::Setting::SwitchDodge, -1}, // switches take any value
    };
    // The cases share one key: each stores its value and loads the whole record but checks only
    // its own setting, and a later case for the same name overwrites the earlier value.
    for (const auto& c : cases) {
        storeDword(c.name, c.stored);
        // load reads the key without any device plugged in.
        const auto record = driver_->settings().load();
        EXPECT_EQ(record[c.setting], c.loaded) << c.name << " stored as " << c.stored;
        // A value that loads as stored is one the table takes: this also
        // tells a taken bound from a refused one where the default is the
        // bound itself (the hardware volumes).
        const bool taken = c.loaded == static_cast<int32_t>(c.stored);
        // isValidSetting must agree with load: for hwK2Vol the default -241 is also the upper
        // bound, so a stored 0 loads -241 and is refused, while a stored -241 loads the same and
        // is taken.
        EXPECT_EQ(driver::isValidSetting(driver::kSettingTable[static_cast<size_t>(c.setting)],
                                         static_cast<int32_t>(c.stored)),
                  taken)
            << c.name << " stored as " << c.stored;
    }
}

TEST_F(SettingsTest, AValueOfAnotherTypeThanDwordKeepsTheDefault) {
    // Strings are not DWORDs, so these values keep their defaults.
    storeString("recmainvol", "50");
    storeString("rate", "44100");
    // Four bytes that would be a valid level, but not a REG_DWORD.
    const uint8_t fifty[4] = {50, 0, 0, 0};
    // The key is opened for writing and released before the plug-in loads the settings.
    std::unique_ptr<kernel::RegistryKey> key;
    ASSERT_EQ(hive_->openKey(kServiceKey, true, key), NtStatus::Success);
    ASSERT_EQ(key->setValue("play12vol", kernel::RegistryValueType::Binary, fifty, sizeof fifty), NtStatus::Success);
    key.reset();
    plugIn("k3");
    EXPECT_EQ(mixerState()[MixerState::RecMainVol], 100u);
    EXPECT_EQ(mixerState()[MixerState::Play12Vol], 100u);
    EXPECT_EQ(deviceState().sampleRate, 48000u);
}

TEST_F(SettingsTest, StoredRateAndBuffersAreApplied) {
    storeDword("rate", 96000);
    storeDword("usbbuf", 2);
    storeDword("asiobuf", 64);
    // The stored rate and buffers reach the device state, the microphone endpoint's rate and the
    // link-open reply, word 1 the rate and word 4 the ASIO buffer.
    plugIn("k3");
    const auto s = deviceState();
    EXPECT_EQ(s.sampleRate, 96000u);
    EXPECT_EQ(s.usbBuffer, 2u);
    EXPECT_EQ(s.asioBuffer, 64u);
    EXPECT_EQ(headset_->rate(softheadset::layout::kMicrophoneEndpoint), 96000u);
    Reply r = send(protocol::IOCTL_ASIO_LINK, protocol::makeLinkOpen(0), protocol::kLinkOpenMinOutput);
    EXPECT_EQ(r.word(1), 96000u);
    EXPECT_EQ(r.word(4), 64u);
}

TEST_F(SettingsTest, TheMonitorSwitchIsSavedButAlwaysStartsOff) {
    plugIn("k3");
    set(SetCommand::SET_MONITOR, 1);
    set(SetCommand::SET_CLOSE_LIVE, 1);
    // The restart saves the live switches and reloads them: the monitor is stored as 1 yet starts
    // at 0, while close-live comes back as 1.
    restartDevice();
    uint32_t stored = 0;
    ASSERT_TRUE(storedDword("switchMonitor", stored));
    EXPECT_EQ(stored, 1u);
    EXPECT_EQ(mixerState()[MixerState::SwitchMonitor], 0u);
    EXPECT_EQ(mixerState()[MixerState::SwitchCloseLive], 1u);
}

// Every volume and switch set live, and the device gains the key held,
// survive a system shutdown and a new boot (the monitor switch is saved
// but starts off).
TEST_F(SettingsTest, EverySavedValueIsThereAtTheNextStart) {
    // These gains are stored directly in the key, not set live; after the new boot they must load
    // as stored, the two signed ones as negative values.
    storeDword("hwPlayVol12", 40);
    storeDword("virtualMicVol12", 60);
    storeDword("hwK2Vol", static_cast<uint32_t>(-5000));
    storeDword("hwK2bVol", static_cast<uint32_t>(-6000));
    plugIn("k3");
    // selector picks the volume SET_VOLUME changes; the levels include both ends, 0 and 150, of
    // its range.
    const struct {
        uint32_t selector, level;
        MixerState::Word word;
        const char* name;
    } volumes[] = {
        {1, 150, MixerState::Play12Vol, "play12vol"},
        {2, 0, MixerState::Play34Vol, "play34vol"},
        {3, 150, MixerState::PlayMainVol, "playmainvol"},
        {4, 130, MixerState::RecMainVol, "recmainvol"},
        {5, 20, MixerState::Rec12Vol, "rec12vol"},
    };
    const struct {
        SetCommand command;
        MixerState::Word word;
        const char* name;
    } switches[] = {
        {SetCommand::SET_MONITOR, MixerState::SwitchMonitor, "switchMonitor"},
        {SetCommand::SET_DODGE, MixerState::SwitchDodge, "switchDodge"},
        {SetCommand::SET_PROCESS_MUSIC, MixerState::SwitchProcessMusic, "switchProcessMusic"},
        {SetCommand::SET_CLOSE_MIC, MixerState::SwitchCloseMic, "switchCloseMic"},
        {SetCommand::SET_CLOSE_MUSIC, MixerState::SwitchCloseMusic, "switchCloseMusic"},
        {SetCommand::SET_CLOSE_LIVE, MixerState::SwitchCloseLive, "switchCloseLive"},
        {SetCommand::SET_CLOSE_INREC, MixerState::SwitchCloseInrec, "switchCloseInrec"},
        {SetCommand::SET_MIC_6DB, MixerState::SwitchMic6DB, "switchMic6DB"},
        {SetCommand::SET_LR_REVERSE, MixerState::SwitchLrReverse, "switchLrReverse"},
    };
    for (const auto& v : volumes) ASSERT_EQ(set(SetCommand::SET_VOLUME, v.selector, v.level).status, NtStatus::Success);
    // Each switch gets a distinct value from 0x100 upward, so a value saved under another name
    // would show, and none is a plain 0 or 1.
    uint32_t value = 0x100;
    for (const auto& s : switches) set(s.command, value++);

    // Shutdown saves the settings and marks the device stopped.
    driver_->shutdown();
    EXPECT_EQ(deviceState().stopped, 1u);
    // A new boot: a new driver instance over the same registry.
    device_.reset();
    driver_ = std::make_unique<driver::Driver>(*hive_, kServiceKey);
    startDevice();
    const auto m = mixerState();
    for (const auto& v : volumes) EXPECT_EQ(m[v.word], v.level) << v.name;
    value = 0x100;
    for (const auto& s : switches) {
        uint32_t stored = 0;
        EXPECT_TRUE(storedDword(s.name, stored)) << s.name;
        EXPECT_EQ(stored, value) << s.name;
        // Every switch loads its saved value except the monitor, which starts at 0 though 0x100 is
        // stored.
        EXPECT_EQ(m[s.word], s.word == MixerState::SwitchMonitor ? 0u : value) << s.name;
        ++value;
    }
    using driver::Setting;
    EXPECT_EQ(device_->mixer.get(Setting::HwPlayVol12), 40u);
    EXPECT_EQ(device_->mixer.get(Setting::VirtualMicVol12), 60u);
    EXPECT_EQ(device_->mixer.getSigned(Setting::HwK2Vol), -5000);
    EXPECT_EQ(device_->mixer.getSigned(Setting::HwK2bVol), -6000);
    // The new driver's start clears the stopped flag, unlike a stop and start of one driver in the
    // next test.
    EXPECT_EQ(deviceState().stopped, 0u);
}

TEST_F(SettingsTest, StopThenStartKeepsTheStoppedFlag) {
    plugIn("k3");
    // Stopping and starting the same driver instance leaves stopped at 1.
    driver_->stopDevice(*device_);
    EXPECT_EQ(driver_->startDevice(*device_), NtStatus::Success);
    EXPECT_EQ(deviceState().stopped, 1u);
}

TEST_F(SettingsTest, Rec34VolIsNeverChangedByTheDriver) {
    storeDword("rec34vol", 42);
    plugIn("k3");
    driver_->stopDevice(*device_);
    uint32_t stored = 0;
    // The stop saved the settings, yet rec34vol still reads 42.
    ASSERT_TRUE(storedDword("rec34vol", stored));
    EXPECT_EQ(stored, 42u);
}

TEST_F(SettingsTest, RegistryFailuresAreIgnored) {
    plugIn("k3");
    // With writes failing, SET_USB_BUFFER still succeeds and takes effect live.
    hive_->setWritesFail(true);
    EXPECT_EQ(set(SetCommand::SET_USB_BUFFER, 3).status, NtStatus::Success);
    EXPECT_EQ(deviceState().usbBuffer, 3u);
    // The stop's save fails too, so once writes work again the key holds no usbbuf value.
    driver_->stopDevice(*device_);
    hive_->setWritesFail(false);
    uint32_t stored = 0;
    EXPECT_FALSE(storedDword("usbbuf", stored));
}

TEST_F(SettingsTest, ADamagedKeyFileIsKeptAsideAndItsGoodValuesSurvive) {
    storeDword("recmainvol", 120);
    storeDword("rec12vol", 90);
    hive_.reset(); // drop the cache; damage the file on disk
    std::filesystem::path keyFile;
    // The key's file is found by its .reg extension in the state directory.
    for (const auto& e : std::filesystem::directory_iterator(stateDir_))
        if (e.path().extension() == ".reg") keyFile = e.path();
    ASSERT_FALSE(keyFile.empty());
    {
        std::ofstream out(keyFile, std::ios::app);
        // An appended line whose value is not a number damages the file.
        out << "dword rec12vol not-a-number\n";
    }
    // A new hive and driver read the damaged file from disk; both earlier values load, rec12vol 90
    // included, though the bad line names it.
    hive_ = std::make_unique<kernel::RegistryHive>(stateDir_.string());
    driver_ = std::make_unique<driver::Driver>(*hive_, kServiceKey);
    const auto record = driver_->settings().load();
    EXPECT_EQ(record[driver::Setting::RecMainVol], 120);
    EXPECT_EQ(record[driver::Setting::Rec12Vol], 90);
    bool keptAside = false;
    // The damaged file is kept aside under a name containing .damaged.
    for (const auto& e : std::filesystem::directory_iterator(stateDir_))
        keptAside |= e.path().string().find(".damaged") != std::string::npos;
    EXPECT_TRUE(keptAside);
}

} // namespace
} // namespace headset::drivertest
