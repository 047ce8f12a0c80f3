#include "NoiseSignal.h"

#include <cmath>
#include <numbers>
#include <random>

namespace headset::denoiser::evaluation {

namespace {

void normalise(std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double>(v) * v;
    const double rms = std::sqrt(sum / static_cast<double>(x.size()));
    if (rms > 0.0)
        for (float& v : x)
            v = static_cast<float>(v / rms);
}

// Mains hum: the fundamental and harmonics up to 2 kHz with 1/k amplitudes
// (odd harmonics 6 dB stronger, as rectifier and transformer hum has them),
// a slow 0.3 Hz wobble of the level, and a little broadband noise below it.
std::vector<float> hum(double fundamental, size_t length, double sampleRate, std::mt19937& random)
{
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    std::vector<double> phases;
    for (int k = 1; k * fundamental < 2000.0; ++k)
        phases.push_back(phase(random));
    std::vector<float> x(length);
    for (size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / sampleRate;
        double sum = 0.0;
        for (size_t i = 0; i < phases.size(); ++i) {
            const double k = static_cast<double>(i + 1);
            const double amplitude = ((i % 2) == 0 ? 2.0 : 1.0) / k;
            sum += amplitude * std::sin(2.0 * std::numbers::pi * fundamental * k * t + phases[i]);
        }
        const double wobble = 1.0 + 0.1 * std::sin(2.0 * std::numbers::pi * 0.3 * t);
        x[n] = static_cast<float>(sum * wobble) + 0.01f * gauss(random);
    }
    return x;
}

}  // namespace

std::vector<float> NoiseSignal::generate(NoiseKind kind, size_t length, double sampleRate, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    std::vector<float> x(length);
    switch (kind) {
    case NoiseKind::white:
        for (float& v : x)
            v = gauss(random);
        break;
    case NoiseKind::pink: {
        // Paul Kellet's parallel one-pole approximation of a -3 dB/octave slope.
        float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (float& v : x) {
            const float white = gauss(random);
            b0 = 0.99886f * b0 + white * 0.0555179f;
            b1 = 0.99332f * b1 + white * 0.0750759f;
            b2 = 0.96900f * b2 + white * 0.1538520f;
            b3 = 0.86650f * b3 + white * 0.3104856f;
            b4 = 0.55000f * b4 + white * 0.5329522f;
            b5 = -0.7616f * b5 - white * 0.0168980f;
            v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362f;
            b6 = white * 0.115926f;
        }
        break;
    }
    case NoiseKind::hum50:
        x = hum(50.0, length, sampleRate, random);
        break;
    case NoiseKind::hum60:
        x = hum(60.0, length, sampleRate, random);
        break;
    }
    normalise(x);
    return x;
}

std::string NoiseSignal::name(NoiseKind kind)
{
    switch (kind) {
    case NoiseKind::white: return "white";
    case NoiseKind::pink: return "pink";
    case NoiseKind::hum50: return "hum 50 Hz";
    case NoiseKind::hum60: return "hum 60 Hz";
    }
    return "?";
}

}  // namespace headset::denoiser::evaluation
