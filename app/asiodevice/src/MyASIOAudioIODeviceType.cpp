/*
 * Offers JUCE a device type with exactly one device, named kDeviceName. scanForDevices must run
 * first; the lookups assert that, then answer from the one-entry name list. createDevice builds
 * the device only for a scanned name, and only while a callback slot is free.
 */
#include "asiodevice/MyASIOAudioIODeviceType.h"

#include <new>

#include "asiodevice/AsioCallbackSlots.h"
#include "asiodevice/MyASIOAudioIODevice.h"

namespace headset::asiodevice {

using namespace juce;

MyASIOAudioIODeviceType::MyASIOAudioIODeviceType() : AudioIODeviceType(kTypeName) {}

MyASIOAudioIODeviceType::~MyASIOAudioIODeviceType() = default;

void MyASIOAudioIODeviceType::scanForDevices() {
    scanned = true;
    deviceNames.clearQuick();
    classIds.clear();
    deviceNames.add(kDeviceName);
    // Kept index-aligned with deviceNames: one default-constructed class identifier per name.
    classIds.push_back(driverlink::GUID{});
}

StringArray MyASIOAudioIODeviceType::getDeviceNames(bool) const {
    jassert(scanned);
    return deviceNames;
}

int MyASIOAudioIODeviceType::getDefaultDeviceIndex(bool) const {
    jassert(scanned);
    // Searches from the end, so the last matching name wins; returns 0 when nothing matches, even
    // on an empty list.
    for (int i = deviceNames.size(); --i >= 0;)
        if (deviceNames[i].containsIgnoreCase(kDeviceName)) return i;
    return 0;
}

int MyASIOAudioIODeviceType::getIndexOfDevice(AudioIODevice* device, bool) const {
    jassert(scanned);
    return device ? deviceNames.indexOf(device->getName()) : -1;
}

AudioIODevice* MyASIOAudioIODeviceType::createDevice(const String& outputDeviceName, const String& inputDeviceName) {
    // One device serves both directions; two different names cannot be opened together.
    jassert(inputDeviceName == outputDeviceName || outputDeviceName.isEmpty() || inputDeviceName.isEmpty());
    jassert(scanned);
    const String name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;
    if (deviceNames.indexOf(name) < 0) return nullptr;

    // Every device needs a callback slot of its own (it claims it when made).
    if (!asiodevice::AsioCallbackSlots::hasFreeSlot()) return nullptr;
    // With nothrow, a failed allocation returns nullptr instead of throwing.
    return new (std::nothrow) MyASIOAudioIODevice(this, name);
}

AudioIODeviceType* createAudioIODeviceType_MyASIO() { return new (std::nothrow) MyASIOAudioIODeviceType(); }

} // namespace headset::asiodevice
