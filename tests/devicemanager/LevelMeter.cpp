/*
 * Measures input channel 0 on the audio thread. Each block adds its samples to a running sum and a
 * sample count, and raises the peak of absolute values, so mean() and peak() can be read from
 * another thread. restart() clears those three values but leaves the block, start and stop
 * counters alone.
 */
#include "LevelMeter.h"

#include <cmath>

namespace headset::devicemanager_test {

void LevelMeter::audioDeviceIOCallbackWithContext(const float* const* ins, int numIns, float* const* outs, int numOuts,
                                                  int numSamples, const juce::AudioIODeviceCallbackContext&) {
    double sum = 0, peak = peak_.load();
    for (int i = 0; i < numSamples; ++i) {
        sum += ins[0][i];
        peak = std::max(peak, double(std::abs(ins[0][i])));
    }
    sum_ = sum_.load() + sum;
    peak_ = peak;
    samples_ += numSamples;
    for (int ch = 0; ch < numOuts; ++ch)
        for (int i = 0; i < numSamples; ++i) outs[ch][i] = ch < 2 ? ins[0][i] : 0.0f;
    inputChannels = numIns;
    blockLength = numSamples;
    ++blocks;
}

void LevelMeter::audioDeviceAboutToStart(juce::AudioIODevice* device) {
    startRate = device->getCurrentSampleRate();
    ++starts;
}

void LevelMeter::restart() {
    sum_ = 0;
    peak_ = 0;
    samples_ = 0;
}

double LevelMeter::mean() const {
    const long n = samples_.load();
    // With no samples since restart(), this returns 0 instead of dividing by zero.
    return n > 0 ? sum_.load() / double(n) : 0.0;
}

} // namespace headset::devicemanager_test
