/*
 * Builds repeatable test signals and reduces buffers to single measurements for the voice-changer
 * tests. synthVowel and speechLike make periodic and speech-like input scaled to a 0.5 peak, and
 * whiteNoise draws noise from a linear congruential generator. The remaining functions measure a
 * buffer: pitch by autocorrelation, spectral or temporal centroids, band power through
 * dsp::FrequencyGainFilter, RMS, largest step, and a finite-and-normal check. The functions share
 * no state, so each call stands alone.
 */
#include "SignalTools.h"

#include "dsp/FrequencyGainFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace headset::manipulator::test {

std::vector<float> synthVowel(double sampleRate, double f0, double seconds, const double (&formants)[3]) {
    const int n = static_cast<int>(seconds * sampleRate);
    std::vector<float> x(static_cast<std::size_t>(n), 0.0f);
    const double bandwidths[3] = {90.0, 110.0, 160.0};
    std::vector<double> amplitude, phase;
    // Harmonics stop below 5 kHz or 0.45 of the rate, whichever is lower. For example, f0 = 120 Hz
    // at 48 kHz keeps k = 1..41, since 41 · 120 = 4920.
    for (int k = 1; k * f0 < std::min(5000.0, 0.45 * sampleRate); ++k) {
        double a = 0.0;
        for (int j = 0; j < 3; ++j) {
            // Each formant adds a peak 1/(1+d²), where d is the distance in bandwidths, weighted
            // 1, 1/2 or 1/3 by formant. A harmonic one bandwidth from the first formant gets 0.5
            // from it.
            const double d = (k * f0 - formants[j]) / bandwidths[j];
            a += 1.0 / (1.0 + d * d) / (j + 1);
        }
        amplitude.push_back(a);
        phase.push_back(0.7 * k * k); // spread phases: a realistic crest factor
    }
    double peak = 0.0;
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (std::size_t k = 0; k < amplitude.size(); ++k)
            s += amplitude[k] * std::sin(2.0 * std::numbers::pi * f0 * static_cast<double>(k + 1) * i / sampleRate + phase[k]);
        x[static_cast<std::size_t>(i)] = static_cast<float>(s);
        peak = std::max(peak, std::fabs(s));
    }
    for (float& v : x) v = static_cast<float>(v * 0.5 / peak);
    return x;
}

std::vector<float> speechLike(double sampleRate, double seconds) {
    const int n = static_cast<int>(seconds * sampleRate);
    // Segments are 0.3 s long with 10 ms fades at each end; at 48 kHz that is 14400 and 480
    // samples.
    const int segment = static_cast<int>(0.3 * sampleRate);
    const int ramp = static_cast<int>(0.01 * sampleRate);
    // The noise is drawn once with seed 7, so every call yields the same fricatives.
    const auto noise = whiteNoise(n, 0.15f, 7);
    std::vector<float> x(static_cast<std::size_t>(n), 0.0f);
    // The resonator is two-pole, with poles at radius exp(-π·B/fs) and angle 2πf/fs, so it peaks
    // near f with bandwidth about B; its input is not scaled.
    struct Resonator {
        double a1 = 0, a2 = 0, y1 = 0, y2 = 0;
        void tune(double f, double bandwidth, double rate) {
            const double r = std::exp(-std::numbers::pi * bandwidth / rate);
            a1 = 2.0 * r * std::cos(2.0 * std::numbers::pi * f / rate);
            a2 = -r * r;
        }
        double run(double in) {
            const double y = in + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    } first, second;
    // phase counts a fraction of a pitch period across the whole signal and advances only in
    // voiced segments.
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        // kind cycles per segment: 0 is the low voice, 1 is noise, 2 is silence (v stays 0) and 3
        // is the high voice.
        const int kind = (i / segment) % 4;
        const int inSegment = i % segment;
        // edge is 0 at the first and last sample of a segment, rises linearly over ramp samples,
        // and stays at 1 in between.
        const double edge = std::min(1.0, std::min(inSegment, segment - 1 - inSegment) / static_cast<double>(ramp));
        const double t = i / sampleRate;
        double v = 0.0;
        if (kind == 0 || kind == 3) {
            const bool high = kind == 3;
            const double f0 = (high ? 210.0 : 115.0) * (1.0 + 0.08 * std::sin(2.0 * std::numbers::pi * 1.3 * t));
            first.tune(high ? 850.0 : 650.0, 90.0, sampleRate);
            second.tune(high ? 2100.0 : 1100.0, 120.0, sampleRate);
            // A unit pulse fires each time phase passes a whole period, so pulses come about every
            // fs/f0 samples, roughly 417 at 48 kHz and 115 Hz.
            phase += f0 / sampleRate;
            double pulse = 0.0;
            if (phase >= 1.0) {
                phase -= 1.0;
                pulse = 1.0;
            }
            v = 0.004 * second.run(first.run(pulse));
        } else if (kind == 1) {
            // The first difference of the noise tilts its spectrum toward high frequencies.
            v = noise[static_cast<std::size_t>(i)] - (i > 0 ? noise[static_cast<std::size_t>(i - 1)] : 0.0f);
        }
        x[static_cast<std::size_t>(i)] = static_cast<float>(edge * v);
    }
    float peak = 0.0f;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    for (float& v : x) v *= 0.5f / peak;
    return x;
}

std::vector<float> whiteNoise(int count, float amplitude, unsigned seed) {
    std::vector<float> x(static_cast<std::size_t>(count));
    unsigned state = seed;
    for (float& v : x) {
        // This is a linear congruential step modulo 2^32 through unsigned wrap. The top 24 bits
        // divided by 2^23 lie in [0, 2), so subtracting 1 gives [-1, 1).
        state = state * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

double estimateF0(const float* x, int count, double sampleRate, double expected) {
    // The search spans the expected period ±25%. For 200 Hz at 48 kHz that is a period of 240, low
    // = 192 and high = 302.
    const int low = std::max(2, static_cast<int>(sampleRate / expected / 1.25));
    const int high = static_cast<int>(sampleRate / expected * 1.25) + 2;
    // Every lag uses the same window, so x[i + lag] stays in the buffer up to lag high+1:
    // (count-high-3) + (high+1) = count-2.
    const int window = count - high - 2;
    const auto correlation = [&](int lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int i = 0; i < window; ++i) {
            xy += static_cast<double>(x[i]) * x[i + lag];
            xx += static_cast<double>(x[i]) * x[i];
            yy += static_cast<double>(x[i + lag]) * x[i + lag];
        }
        return xy / std::sqrt(xx * yy + 1e-30);
    };
    std::vector<double> r(static_cast<std::size_t>(high + 2), 0.0);
    int best = low;
    // Lags low-1 and high+1 serve only as neighbours for the parabola; the peak itself is chosen
    // within [low, high].
    for (int lag = low - 1; lag <= high + 1; ++lag) {
        r[static_cast<std::size_t>(lag)] = correlation(lag);
        if (lag >= low && lag <= high && r[static_cast<std::size_t>(lag)] > r[static_cast<std::size_t>(best)]) best = lag;
    }
    const double a = r[static_cast<std::size_t>(best - 1)], b = r[static_cast<std::size_t>(best)],
                 c = r[static_cast<std::size_t>(best + 1)];
    // This is the parabola's vertex in lags from best. For a=0.8, b=1.0, c=0.9 it gives
    // 0.5·(−0.1)/(−0.3) = +0.167, toward the larger neighbour.
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return sampleRate / (best + offset);
}

double cents(double measured, double reference) {
    // There are 1200 cents per octave: twice the reference gives 1200, and 1% sharp gives about
    // 17.2.
    return 1200.0 * std::log2(measured / reference);
}

double harmonicCentroid(const float* x, int count, double sampleRate, double f0, double limitHz) {
    double weighted = 0.0, total = 0.0;
    for (int k = 1; k * f0 <= limitHz; ++k) {
        const double w = 2.0 * std::numbers::pi * k * f0 / sampleRate;
        double re = 0.0, im = 0.0;
        for (int i = 0; i < count; ++i) {
            // The Hann window over the whole count reduces leakage from neighbouring harmonics
            // into each single-bin sum.
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / count);
            re += hann * x[i] * std::cos(w * i);
            im += hann * x[i] * std::sin(w * i);
        }
        const double magnitude = std::sqrt(re * re + im * im);
        // The result is a magnitude-weighted mean of the harmonic frequencies; equal magnitudes at
        // 200 and 400 Hz give 300 Hz.
        weighted += magnitude * k * f0;
        total += magnitude;
    }
    return weighted / total;
}

double energyCentroid(const float* x, int count) {
    double weighted = 0.0, total = 0.0;
    for (int i = 0; i < count; ++i) {
        const double e = static_cast<double>(x[i]) * x[i];
        weighted += e * i;
        total += e;
    }
    return weighted / total;
}

double bandPower(const std::vector<float>& x, double sampleRate, double lowHz, double highHz) {
    // Frames of 2^11 = 2048 samples are hopped by 1024, so bins are fs/2048 apart (23.4 Hz at 48
    // kHz). A bin counts when it lies in [lowHz, highHz), and samples after the last whole frame
    // are not analysed.
    constexpr std::uint32_t kLog2Frame = 11;
    constexpr int kFrame = 1 << kLog2Frame;
    dsp::FrequencyGainFilter spectrum;
    spectrum.prepare(kLog2Frame);
    std::vector<float> window(kFrame), power(spectrum.bins());
    for (int i = 0; i < kFrame; ++i)
        window[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kFrame));
    const double binHz = sampleRate / kFrame;
    double sum = 0.0;
    for (std::size_t start = 0; start + kFrame <= x.size(); start += kFrame / 2) {
        spectrum.analyse(x.data() + start, window.data());
        spectrum.powerSpectrum(power.data());
        for (std::size_t k = 0; k < power.size(); ++k)
            if (k * binHz >= lowHz && k * binHz < highHz) sum += power[k];
    }
    return sum;
}

double rms(const float* x, int count) {
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += static_cast<double>(x[i]) * x[i];
    // max(1, count) makes an empty range return 0 instead of dividing by zero.
    return std::sqrt(sum / std::max(1, count));
}

float maxStep(const float* x, int count) {
    float step = 0.0f;
    for (int i = 1; i < count; ++i) step = std::max(step, std::fabs(x[i] - x[i - 1]));
    return step;
}

bool allFiniteAndNormal(const std::vector<float>& x) {
    return std::all_of(x.begin(), x.end(), [](float v) {
        // Subnormals count as finite, so they are rejected by a separate test.
        return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL;
    });
}

} // namespace headset::manipulator::test
