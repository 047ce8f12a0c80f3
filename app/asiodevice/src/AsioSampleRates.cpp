/*
 * One function-local static list of seventeen ascending rates, built on first use; callers test
 * each rate against the engine.
 */
#include "asiodevice/AsioSampleRates.h"

namespace headset::asiodevice {

const juce::Array<double>& standardSampleRates() {
    static const juce::Array<double> rates{8000.0, 11025.0, 12000.0, 16000.0, 22050.0, 24000.0,
                                           32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                                           192000.0, 352800.0, 384000.0, 705600.0, 768000.0};
    return rates;
}

} // namespace headset::asiodevice
