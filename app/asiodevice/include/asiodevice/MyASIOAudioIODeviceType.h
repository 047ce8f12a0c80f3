#pragma once
// The audio device type "ZOR": one device, "ZORDEV", which is the
// in-process ASIO engine (no installed drivers are looked for). Input and
// output are always the same device.
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>

#include "driverlink/ComBasics.h"

namespace headset::asiodevice {

class MyASIOAudioIODeviceType final : public juce::AudioIODeviceType {
public:
    static constexpr const char* kTypeName = "ZOR";
    static constexpr const char* kDeviceName = "ZORDEV";

    MyASIOAudioIODeviceType();
    ~MyASIOAudioIODeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames(bool wantInputNames = false) const override;
    // The last listed device whose name contains "ZORDEV" (case ignored), else 0.
    int getDefaultDeviceIndex(bool forInput) const override;
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    // nullptr for a name that is not listed, or when every callback slot is taken.
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    // A device tells the type's listeners that it reopened.
    void sendDeviceChangeToListeners() { callDeviceChangeListeners(); }

private:
    juce::StringArray deviceNames;
    std::vector<driverlink::GUID> classIds; // one per name; the engine's own is used to load it
    bool scanned = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MyASIOAudioIODeviceType)
    JUCE_DECLARE_NON_COPYABLE(MyASIOAudioIODeviceType)
};

// The device type the audio device manager adds, or nullptr.
juce::AudioIODeviceType* createAudioIODeviceType_MyASIO();

} // namespace headset::asiodevice
