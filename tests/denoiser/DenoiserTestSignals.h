/*
 * Deterministic test signals (seeded noise, sines and a synthetic talker) plus level helpers and a
 * block-wise mono driver for SpeechDenoiser. Generators return new vectors. concatenated and sum
 * take their first argument by value and return the modified copy.
 */
#pragma once

// Small signal helpers shared by the de-noiser tests.

#include "SpeechDenoiser.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace headset::denoiser::testing {

// A fixed seed makes each call with the same arguments produce the same samples.
inline std::vector<float> whiteNoise(size_t length, float rms, unsigned seed = 3) {
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0.0f, rms);
    std::vector<float> x(length);
    for (float& v : x)
        v = gauss(random);
    return x;
}

inline std::vector<float> sine(size_t length, double frequency, double sampleRate, float amplitude) {
    std::vector<float> x(length);
    for (size_t n = 0; n < length; ++n)
        x[n] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * n / sampleRate));
    return x;
}

// Continuous synthetic talking: a voiced harmonic complex (fundamental gliding
// between 110 and 190 Hz, harmonics to 4 kHz falling 6 dB per octave) whose
// level follows syllables at about 4.5 per second, dipping 20 dB between them
// but never stopping. RMS about `rms`.
inline std::vector<float> continuousSpeech(size_t length, double sampleRate, float rms, unsigned seed = 11) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> syllable(0.16, 0.28);
    std::vector<float> x(length);
    double phase = 0.0;
    double syllableStart = 0.0;
    double syllableLength = syllable(random);
    double energy = 0.0;
    for (size_t n = 0; n < length; ++n) {
        const double t = n / sampleRate;
        // Moves on to the next syllable once the current one has run its random 0.16 to 0.28 s
        // length. Syllables are back to back, so there is no gap between them.
        if (t - syllableStart >= syllableLength) {
            syllableStart += syllableLength;
            syllableLength = syllable(random);
        }
        // The fundamental glides as 150 ± 40 Hz at 0.3 Hz.
        const double f0 = 150.0 + 40.0 * std::sin(2.0 * std::numbers::pi * 0.3 * t);
        // Accumulating the phase keeps the waveform continuous while f0 changes.
        phase += 2.0 * std::numbers::pi * f0 / sampleRate;
        const double envelope =
            0.1 + 0.9 * std::pow(std::sin(std::numbers::pi * (t - syllableStart) / syllableLength), 2.0);
        double v = 0.0;
        // Amplitude 1/h halves per octave (-6 dB). Harmonics stop below 4 kHz, so about 26
        // harmonics are used at 150 Hz.
        for (int h = 1; h * f0 < 4000.0; ++h)
            v += std::sin(h * phase) / h;
        x[n] = static_cast<float>(envelope * v);
        energy += x[n] * double(x[n]);
    }
    // Scales the whole signal so its measured RMS equals `rms`.
    const float scale = rms / static_cast<float>(std::sqrt(energy / static_cast<double>(length)));
    for (float& v : x)
        v *= scale;
    return x;
}

inline std::vector<float> concatenated(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::vector<float> sum(std::vector<float> a, const std::vector<float>& b) {
    // Indexes `b` by the length of `a`, so `b` must be at least as long.
    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

inline double rms(const std::vector<float>& x, size_t from, size_t to) {
    double e = 0.0;
    for (size_t i = from; i < to; ++i)
        e += double(x[i]) * x[i];
    // RMS over [from, to); `to` must exceed `from`.
    return std::sqrt(e / static_cast<double>(to - from));
}

inline double db(double ratio) {
    return 20.0 * std::log10(ratio);
}

// Mono processing in blocks of `block` samples; returns the processed copy.
inline std::vector<float> processMono(SpeechDenoiser& denoiser, std::vector<float> x, size_t block) {
    // The last block may be shorter. For example, 1000 samples in blocks of 512 are processed as
    // 512 then 488.
    for (size_t start = 0; start < x.size(); start += block) {
        float* channel = x.data() + start;
        // Processes in place through a one-channel pointer array, so the copy `x` becomes the
        // output.
        denoiser.process(&channel, 1, static_cast<int>(std::min(block, x.size() - start)));
    }
    return x;
}

} // namespace headset::denoiser::testing
