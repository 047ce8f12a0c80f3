#pragma once

#include "VoiceChannel.h"
#include "VoiceSettings.h"
#include "VoiceStateCodec.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace headset::manipulator {

// The voice changer: one or two channels processed in place through the same
// settings, with one fixed latency.
//
// Threads. prepare(), reset(), applyPreset(), setState(), getState() and
// presetName() belong to the message thread and are not called while
// process() runs on another thread, except the parameter writes: setParameter()
// and applyPreset()'s values are atomics that process() reads once per call,
// so a host may move parameters while audio runs. process() never allocates,
// locks or waits.
class VoiceChanger {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr double kMinimumSampleRate = 16000.0;
    static constexpr double kMaximumSampleRate = 192000.0;

    VoiceChanger();

    // Allocates every buffer. Empty text on success, otherwise the reason (the
    // processor then passes audio through untouched).
    std::string prepare(double sampleRate);
    bool isPrepared() const { return prepared_; }
    // Clears the audio history; the sound restarts directly at the current
    // settings, without glides.
    void reset();
    int latencySamples() const;
    double sampleRate() const { return sampleRate_; }

    // In place. Channels beyond kMaxChannels are left as they are; any block
    // length works. Non-finite input samples are treated as silence and
    // samples are limited to +-kInputLimit, so bad input never reaches the
    // recursive filters' state.
    void process(float* const* channels, int channelCount, int sampleCount);
    static constexpr float kInputLimit = 8.0f;

    // Parameter `index` in ParameterTable order, in natural units, clamped to
    // its range. False (and nothing changed) for an unknown index or a value
    // that is not finite.
    bool setParameter(int index, float value);
    float parameter(int index) const;
    VoiceSettings settings() const;
    void setSettings(const VoiceSettings& settings);

    // Bypassed, every module glides to neutral and is then switched out: the
    // output is the input delayed by the same latency, and switching does not
    // click. The settings are kept. Safe from any thread.
    void setBypassed(bool bypassed) { bypassed_.store(bypassed, std::memory_order_relaxed); }
    bool isBypassed() const { return bypassed_.load(std::memory_order_relaxed); }

    // Factory preset `index` of PresetTable; false for an unknown index.
    bool applyPreset(int index);
    const std::string& presetName() const { return presetName_; }
    void setPresetName(std::string name) { presetName_ = std::move(name); }

    std::vector<std::uint8_t> getState() const;
    // Empty text on success; otherwise the reason and nothing changed.
    std::string setState(std::span<const std::uint8_t> blob);

private:
    static constexpr int kFieldCount = sizeof(VoiceSettings) / sizeof(float);

    // What the channels are driven towards: the settings, or neutral while bypassed.
    VoiceSettings effectiveSettings() const;

    std::array<std::atomic<float>, kFieldCount> values_;
    std::atomic<bool> bypassed_{false};
    std::string presetName_;
    std::array<VoiceChannel, kMaxChannels> channels_;
    double sampleRate_ = 0.0;
    bool prepared_ = false;
};

} // namespace headset::manipulator
