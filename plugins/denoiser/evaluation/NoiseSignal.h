#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headset::denoiser::evaluation {

// What a headset microphone hears besides the talker. Babble is made of other
// talkers' speech (SpeechCorpus::babble); every other kind is synthesised here.
enum class NoiseKind {
    none, // clean speech: what the de-noiser does to a talker alone
    white,
    pink,
    brown,
    hum50,
    hum60,
    fan,
    airConditioner,
    keyboard,
    mouse,
    babble,
};

// Reproducible noise signals (fixed seeds), scaled to unit RMS.
class NoiseSignal {
public:
    // babble: the mixture of other talkers to use for NoiseKind::babble
    // (looped to the length); ignored by the other kinds. none gives zeros.
    static std::vector<float> generate(NoiseKind kind, size_t length, double sampleRate, std::uint32_t seed = 1,
                                       const std::vector<float>* babble = nullptr);
    static std::string name(NoiseKind kind);
    // The short name used on the quality tool's command line ("keyboard", "hum50", ...).
    static std::string key(NoiseKind kind);
    static const std::vector<NoiseKind>& allKinds(); // every kind but none
    // Steady (stationary or slowly drifting) noises, for which pauses are
    // judged one by one.
    static bool isSteady(NoiseKind kind);
};

} // namespace headset::denoiser::evaluation
