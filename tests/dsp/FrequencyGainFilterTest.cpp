// The spectral filter against the direct discrete Fourier transform in double
// precision: the power spectrum it reports and the frame it returns after
// per-bin gains, at every frame length the de-noiser uses.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/FrequencyGainFilter.h"

using headset::dsp::FrequencyGainFilter;

namespace {

// Reference transform in double: forward gives bins 0..N/2 of a real signal, and inverse rebuilds
// the signal from those bins without dividing by N.
struct DirectDft {
    // The tables hold cos and sin of 2πi/N for i = 0..N-1; every angle either transform needs is
    // one of these once m·k is reduced mod N.
    explicit DirectDft(uint32_t n) : n(n), cosine(n), sine(n) {
        for (uint32_t i = 0; i < n; ++i) {
            cosine[i] = std::cos(2.0 * M_PI * i / n);
            sine[i] = std::sin(2.0 * M_PI * i / n);
        }
    }
    // X[k] = sum x[m] e^{-2 pi i m k / N}, k = 0..N/2.
    std::vector<std::complex<double>> forward(const std::vector<double>& x) const {
        std::vector<std::complex<double>> bins(n / 2 + 1);
        for (uint32_t k = 0; k <= n / 2; ++k) {
            std::complex<double> acc;
            for (uint32_t m = 0; m < n; ++m) {
                // Reducing m·k mod N maps the angle onto the tables; for example N = 8, m = 3, k =
                // 4 gives 12 mod 8 = 4, the angle π. 64-bit arithmetic keeps the product from
                // wrapping before the reduction.
                const uint32_t a = static_cast<uint32_t>((uint64_t(m) * k) % n);
                acc += x[m] * std::complex<double>(cosine[a], -sine[a]);
            }
            bins[k] = acc;
        }
        return bins;
    }
    // Unnormalised inverse of a real signal's half spectrum: N times the signal.
    std::vector<double> inverse(const std::vector<std::complex<double>>& bins) const {
        std::vector<double> x(n);
        for (uint32_t m = 0; m < n; ++m) {
            // The DC and Nyquist bins count once, and their imaginary parts are ignored; the
            // Nyquist term e^{iπm} is +1 for even m and -1 for odd m.
            double acc = bins[0].real() + bins[n / 2].real() * ((m % 2) ? -1.0 : 1.0);
            for (uint32_t k = 1; k < n / 2; ++k) {
                const uint32_t a = static_cast<uint32_t>((uint64_t(m) * k) % n);
                // Each bin 1..N/2-1 also stands for its conjugate mirror, so it adds twice the
                // real part of X[k]·e^{+2πimk/N}.
                acc += 2.0 * (bins[k].real() * cosine[a] - bins[k].imag() * sine[a]);
            }
            x[m] = acc;
        }
        return x;
    }
    uint32_t n;
    std::vector<double> cosine, sine;
};

// samples and window are the float arrays the filter receives; windowed is their product kept in
// double as the reference input.
struct Frame {
    std::vector<float> samples, window;
    std::vector<double> windowed;
};

Frame randomFrame(uint32_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> gauss;
    Frame f{std::vector<float>(n), std::vector<float>(n), std::vector<double>(n)};
    for (uint32_t i = 0; i < n; ++i) {
        f.samples[i] = gauss(rng);
        // A Hann shape sampled at half-sample offsets, so it is symmetric and never exactly zero;
        // for N = 128, sample 0 is about 0.00015.
        f.window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * (i + 0.5) / n));
        // The product is formed in double from the float values, so the reference sees the
        // filter's own inputs without its rounding.
        f.windowed[i] = static_cast<double>(f.samples[i]) * f.window[i];
    }
    return f;
}

// Largest absolute value, or 0 for an empty vector.
double peak(const std::vector<double>& v) {
    double p = 0.0;
    for (double x : v) p = std::max(p, std::fabs(x));
    return p;
}

// The parameter is log2 of the frame length.
class FrameLengths : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FrameLengths, PowerSpectrumIsTheSquaredMagnitudeOfTheDft) {
    const uint32_t log2n = GetParam();
    FrequencyGainFilter filter;
    filter.prepare(log2n);
    const uint32_t n = filter.size();
    ASSERT_EQ(filter.bins(), n / 2 + 1);
    // Seeding with log2n makes each size's frame reproducible and different from the other sizes.
    const Frame frame = randomFrame(n, log2n);
    filter.analyse(frame.samples.data(), frame.window.data());
    std::vector<float> power(filter.bins());
    filter.powerSpectrum(power.data());

    const auto bins = DirectDft(n).forward(frame.windowed);
    // Relative to the mean bin power (N/8 for this window and unit noise):
    // single-precision rounding stays near 1e-6 of it.
    double mean = 0.0;
    // The mean is taken over all N/2+1 reference bins and scales the tolerance, so one relative
    // bound fits every frame length.
    for (const auto& b : bins) mean += std::norm(b) / bins.size();
    for (uint32_t k = 0; k < filter.bins(); ++k)
        ASSERT_NEAR(power[k], std::norm(bins[k]), 1e-4 * mean) << "bin " << k << " of " << n;
}

TEST_P(FrameLengths, GainsActOnEachBinWithZeroPhase) {
    const uint32_t log2n = GetParam();
    FrequencyGainFilter filter;
    filter.prepare(log2n);
    const uint32_t n = filter.size();
    const Frame frame = randomFrame(n, 100 + log2n);
    std::mt19937 rng(log2n);
    std::uniform_real_distribution<float> uniform(0.0f, 2.0f);
    std::vector<float> gains(filter.bins());
    // Independent real gains in [0, 2) per bin; a real gain scales a bin without turning its
    // phase.
    for (float& g : gains) g = uniform(rng);

    filter.analyse(frame.samples.data(), frame.window.data());
    filter.synthesise(gains.data());

    const DirectDft dft(n);
    auto bins = dft.forward(frame.windowed);
    for (uint32_t k = 0; k < bins.size(); ++k) bins[k] *= gains[k];
    // The reference inverse is not normalised, so output() is expected at N times the filtered
    // frame.
    const std::vector<double> expected = dft.inverse(bins);
    // The tolerance scales with the expected peak, which keeps the bound relative at every size.
    const double scale = peak(expected);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_NEAR(filter.output()[i], expected[i], 2e-5 * scale) << "sample " << i << " of " << n;
}

TEST_P(FrameLengths, UnitGainsReturnNTimesTheWindowedFrame) {
    const uint32_t log2n = GetParam();
    FrequencyGainFilter filter;
    filter.prepare(log2n);
    const uint32_t n = filter.size();
    const Frame frame = randomFrame(n, 200 + log2n);
    const std::vector<float> unit(filter.bins(), 1.0f);
    filter.analyse(frame.samples.data(), frame.window.data());
    filter.synthesise(unit.data());
    // All-one gains must give back the windowed frame times N; dividing by N allows an absolute
    // 1e-5 bound.
    for (uint32_t i = 0; i < n; ++i) ASSERT_NEAR(filter.output()[i] / n, frame.windowed[i], 1e-5) << i;
}

// The de-noiser's frame lengths from 8 kHz (128) to 192 kHz (4096).
INSTANTIATE_TEST_SUITE_P(DenoiserFrames, FrameLengths, ::testing::Range(7u, 13u));

} // namespace
