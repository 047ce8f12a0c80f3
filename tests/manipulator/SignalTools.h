#pragma once

#include <vector>

namespace headset::manipulator::test {

inline constexpr double kVowelA[3] = {700.0, 1200.0, 2600.0};

// A vowel-like sound: harmonics of f0 up to 5 kHz shaped by three resonances
// (formants, Hz) of a fixed spectral envelope, peak amplitude 0.5.
std::vector<float> synthVowel(double sampleRate, double f0, double seconds,
                              const double (&formants)[3] = kVowelA);

// A speech-like test signal in 0.3 s segments: a low voice with a wandering
// f0, a fricative (noise), digital silence, a high voice, and so on. Voiced
// parts are a glottal pulse train through two formant resonators. Peak ~0.5.
std::vector<float> speechLike(double sampleRate, double seconds);

// Deterministic white noise in [-amplitude, amplitude].
std::vector<float> whiteNoise(int count, float amplitude, unsigned seed = 1);

// f0 of a steady periodic segment by normalised autocorrelation, searched
// within a factor 1.25 of `expected` and refined by a parabola through the
// peak. Precise to well below a cent on long segments.
double estimateF0(const float* x, int count, double sampleRate, double expected);

double cents(double measured, double reference);

// Centre frequency (Hz) of the spectral envelope: the amplitude-weighted mean
// frequency of the harmonic magnitudes measured at multiples of f0 up to
// `limitHz` (single-bin DFT at each harmonic).
double harmonicCentroid(const float* x, int count, double sampleRate, double f0, double limitHz);

// Energy-weighted mean time (samples) of a signal.
double energyCentroid(const float* x, int count);

// Power of x between lowHz and highHz, summed over Hann-windowed frames of
// 2048 samples (half overlapped); compare bands of one signal with it.
double bandPower(const std::vector<float>& x, double sampleRate, double lowHz, double highHz);

double rms(const float* x, int count);
float maxStep(const float* x, int count);             // largest |x[n] - x[n-1]|
bool allFiniteAndNormal(const std::vector<float>& x); // no NaN, Inf or denormal

} // namespace headset::manipulator::test
