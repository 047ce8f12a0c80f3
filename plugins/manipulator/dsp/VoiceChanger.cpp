/*
 * Holds every setting as an atomic float in ParameterTable order and drives up to kMaxChannels
 * VoiceChannel chains from them. process() takes one snapshot of the settings per call, or neutral
 * defaults while bypassed, and gives it to each channel, so parameter writes from another thread
 * take effect at block boundaries. Presets and saved states go through setSettings(), which clamps
 * each value, and store the preset name beside the settings.
 */
#include "VoiceChanger.h"

#include "ParameterTable.h"
#include "PresetTable.h"
#include "ScopedFlushDenormals.h"

#include <algorithm>
#include <cmath>

namespace headset::manipulator {

VoiceChanger::VoiceChanger() {
    setSettings(VoiceSettings{});
    presetName_ = std::string(PresetTable::all()[0].name);
}

std::string VoiceChanger::prepare(double sampleRate) {
    // A NaN rate, or one outside 16 kHz..192 kHz, leaves the changer unprepared, and process()
    // then returns without touching the audio.
    if (!std::isfinite(sampleRate) || sampleRate < kMinimumSampleRate || sampleRate > kMaximumSampleRate) {
        prepared_ = false;
        return "unsupported sample rate " + std::to_string(sampleRate);
    }
    sampleRate_ = sampleRate;
    for (int c = 0; c < kMaxChannels; ++c)
        channels_[static_cast<std::size_t>(c)].prepare(sampleRate, c);
    prepared_ = true;
    reset();
    return {};
}

void VoiceChanger::reset() {
    // Start at the current settings, not gliding from the old ones.
    const VoiceSettings s = effectiveSettings();
    // Targets are set before each channel's reset(), so its glides land on them rather than on the
    // previous settings.
    for (VoiceChannel& channel : channels_) {
        channel.setTargets(s);
        channel.reset();
    }
}

int VoiceChanger::latencySamples() const {
    return prepared_ ? channels_[0].latencySamples() : 0;
}

void VoiceChanger::process(float* const* channels, int channelCount, int sampleCount) {
    if (!prepared_ || channels == nullptr || sampleCount <= 0) return;
    ScopedFlushDenormals flushDenormals;
    const VoiceSettings s = effectiveSettings();
    // Channels beyond kMaxChannels are skipped, and a negative channel count processes none.
    const int count = std::min(channelCount, kMaxChannels);
    for (int c = 0; c < count; ++c) {
        float* samples = channels[c];
        if (samples == nullptr) continue;
        for (int i = 0; i < sampleCount; ++i) {
            const float x = samples[i];
            // For example, 12.0 becomes 8.0 and NaN becomes 0.0.
            samples[i] = std::isfinite(x) ? std::clamp(x, -kInputLimit, kInputLimit) : 0.0f;
        }
        VoiceChannel& channel = channels_[static_cast<std::size_t>(c)];
        channel.setTargets(s);
        channel.process(samples, sampleCount);
    }
}

bool VoiceChanger::setParameter(int index, float value) {
    if (index < 0 || index >= kFieldCount || !std::isfinite(value)) return false;
    // Relaxed atomics keep each value consistent on its own. A block may still read some
    // parameters from before a batch of writes and others from after it.
    values_[static_cast<std::size_t>(index)].store(ParameterTable::all()[static_cast<std::size_t>(index)].clamp(value),
                                                   std::memory_order_relaxed);
    return true;
}

float VoiceChanger::parameter(int index) const {
    if (index < 0 || index >= kFieldCount) return 0.0f;
    return values_[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
}

VoiceSettings VoiceChanger::settings() const {
    VoiceSettings s;
    for (int i = 0; i < kFieldCount; ++i) ParameterTable::set(s, i, parameter(i));
    return s;
}

VoiceSettings VoiceChanger::effectiveSettings() const {
    return isBypassed() ? VoiceSettings{} : settings();
}

void VoiceChanger::setSettings(const VoiceSettings& s) {
    // Values pass through setParameter(), so they are clamped, and a non-finite field keeps its
    // previous value.
    for (int i = 0; i < kFieldCount; ++i) setParameter(i, ParameterTable::get(s, i));
}

bool VoiceChanger::applyPreset(int index) {
    if (index < 0 || index >= PresetTable::count()) return false;
    const Preset& preset = PresetTable::all()[static_cast<std::size_t>(index)];
    setSettings(preset.settings);
    presetName_ = std::string(preset.name);
    return true;
}

std::vector<std::uint8_t> VoiceChanger::getState() const {
    return VoiceStateCodec::encode(VoiceState{settings(), presetName_});
}

std::string VoiceChanger::setState(std::span<const std::uint8_t> blob) {
    VoiceState state;
    std::string error = VoiceStateCodec::decode(blob, state);
    if (!error.empty()) return error;
    // Decoding fills a local state first, so a failed decode returns before the settings or the
    // preset name are touched.
    setSettings(state.settings);
    presetName_ = std::move(state.presetName);
    return {};
}

} // namespace headset::manipulator
