/*
 * Computes speech statistics of a mono float signal: the overall RMS, then frames of 40 ms every
 * 10 ms. Frames below 0.3 of the overall RMS are dropped, each remaining frame adds its level in
 * dB, and those whose normalised autocorrelation peak reaches 0.5 count as voiced and add an f0.
 * Every fourth voiced frame also gets band energies and a spectral centroid from direct DFT bins,
 * summed and reduced to ratios and means at the end, while medians and spreads come from the
 * percentile helper.
 */
#include "SpeechMeasures.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace efx_test {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Energy of a frame in [lowHz, highHz) by a direct DFT over a Hann window,
// on bins every `stepHz`.
double bandEnergy(const float* x, int n, double rate, double lowHz, double highHz, double stepHz)
{
    double energy = 0;
    for (double f = lowHz; f < highHz; f += stepHz) {
        std::complex<double> sum = 0;
        // w is the bin's phase step per sample; each bin is one DFT sum over Hann-weighted
        // samples, and the bins' squared magnitudes are added.
        const double w = 2 * kPi * f / rate;
        for (int i = 0; i < n; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * kPi * i / (n - 1));
            sum += std::polar(hann * x[i], -w * i);
        }
        energy += std::norm(sum);
    }
    return energy;
}

// f0 by normalised autocorrelation on the frame averaged down by 4 (enough
// resolution for a median in semitones, and 16 times less work).
double frameF0(const float* full, int fullLength, double fullRate, double& strength)
{
    // Averaging each group of 4 samples lowers the rate and smooths before decimating; samples
    // past the last full group of 4 are dropped.
    constexpr int kDown = 4;
    std::vector<float> reduced(size_t(fullLength / kDown));
    for (size_t i = 0; i < reduced.size(); ++i)
        reduced[i] = 0.25f * (full[kDown * i] + full[kDown * i + 1] + full[kDown * i + 2] + full[kDown * i + 3]);
    const float* x = reduced.data();
    const int n = int(reduced.size());
    const double rate = fullRate / kDown;
    // Lags span 900 Hz down to 60 Hz at the reduced rate: at 48 kHz that rate is 12000, so lags
    // run 13 to 200, and they are also kept under half the frame.
    const int minLag = int(rate / 900), maxLag = int(rate / 60);
    double best = 0;
    int bestLag = 0;
    for (int lag = minLag; lag <= maxLag && lag < n / 2; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (int i = 0; i + lag < n; ++i) {
            xy += double(x[i]) * x[i + lag];
            xx += double(x[i]) * x[i];
            yy += double(x[i + lag]) * x[i + lag];
        }
        // Dividing by both energies keeps r within -1..1 at any level, so the 0.5 voicing
        // threshold in measure means the same for loud and quiet frames.
        const double r = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    strength = best;
    // A best lag of 100 at 12000 Hz gives 120 Hz; with no positive correlation bestLag stays 0, so
    // both f0 and strength are 0.
    return bestLag > 0 ? rate / bestLag : 0;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Takes the sorted element at index floor(p·(n−1)) with no interpolation: for 10 values p=0.5
    // gives index 4 and p=0.9 index 8. Empty input gives 0.
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1)))];
}

} // namespace

// Positive when to lies above from; doubling the frequency gives 12.
double semitones(double to, double from) { return 12.0 * std::log2(to / from); }

SpeechMeasures measure(const std::vector<float>& signal, double rate)
{
    SpeechMeasures m;
    // At 48 kHz a frame is 1920 samples and the hop 480.
    const int frame = int(0.04 * rate), hop = int(0.01 * rate);
    double total = 0;
    for (float s : signal)
        total += double(s) * s;
    m.rms = signal.empty() ? 0 : std::sqrt(total / double(signal.size()));

    std::vector<double> levels, f0s;
    double centroidSum = 0, low = 0, mid = 0, high = 0;
    for (size_t start = 0; start + size_t(frame) <= signal.size(); start += size_t(hop)) {
        const float* x = signal.data() + start;
        double e = 0;
        for (int i = 0; i < frame; ++i)
            e += double(x[i]) * x[i];
        const double level = std::sqrt(e / frame);
        if (level < m.rms * 0.3)
            continue;   // pauses and quiet consonants
        levels.push_back(20 * std::log10(level));
        double strength = 0;
        const double f0 = frameF0(x, frame, rate, strength);
        if (strength < 0.5)
            continue;
        f0s.push_back(f0);
        ++m.voicedFrames;
        if (m.voicedFrames % 4 == 0) {   // the spectra of every fourth voiced frame
            const double l = bandEnergy(x, frame, rate, 50, 200, 25);
            const double b = bandEnergy(x, frame, rate, 300, 3000, 25);
            // The high band stops at 10 kHz or 100 Hz below Nyquist, whichever is lower, and uses
            // 100 Hz bins, its sum then divided by 4.
            const double h = bandEnergy(x, frame, rate, 5000, std::min(10000.0, rate / 2 - 100), 100) / 4;
            low += l;
            mid += b;
            high += h;
            double weighted = 0, sum = 0;
            // Each step evaluates a single DFT bin at f, so the centroid is the power-weighted
            // mean of bins at 100 Hz intervals up to 8 kHz or Nyquist.
            for (double f = 100; f < std::min(8000.0, rate / 2); f += 100) {
                const double p = bandEnergy(x, frame, rate, f, f + 1, 100);
                weighted += f * p;
                sum += p;
            }
            centroidSum += sum > 0 ? weighted / sum : 0;
        }
    }
    m.medianF0 = percentile(f0s, 0.5);
    // Spectra are taken when voicedFrames reaches 4, 8, 12 and so on, so this divisor equals the
    // number of frames summed.
    const int spectra = m.voicedFrames / 4;
    m.centroid = spectra > 0 ? centroidSum / spectra : 0;
    // The 1e-20 keeps the logarithm finite when no spectra were taken, which gives 0 dB; low at a
    // tenth of mid gives -10 dB.
    m.lowBandDb = 10 * std::log10((low + 1e-20) / (mid + 1e-20));
    m.highBandDb = 10 * std::log10((high + 1e-20) / (mid + 1e-20));
    m.dynamicRangeDb = percentile(levels, 0.9) - percentile(levels, 0.3);
    return m;
}

} // namespace efx_test
