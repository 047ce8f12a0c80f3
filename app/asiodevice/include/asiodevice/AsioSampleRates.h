#pragma once
// The rates a device is asked about when it builds its list of offered
// sample rates: the usual audio rates from 8 kHz to 768 kHz.
#include <juce_audio_devices/juce_audio_devices.h>

namespace headset::asiodevice {

const juce::Array<double>& standardSampleRates();

} // namespace headset::asiodevice
