/*
 * Synthesises the test noises for the evaluation from a seed. Each kind has a generator built from
 * Gaussian and uniform draws on one shared std::mt19937. The stationary noises are shaped by
 * one-pole filters, sine sums and a slow level drift. Typing and mouse noises place decaying
 * resonant clicks at random intervals. Babble is taken from a given recording at a seed-dependent
 * offset. generate scales every kind but none to unit RMS. The other members give display names,
 * short keys, the evaluated kinds and which of them are steady.
 */
#include "NoiseSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace headset::denoiser::evaluation {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Scales to an RMS of 1; an empty or all-zero vector is left as it is.
void normalise(std::vector<float>& x) {
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double>(v) * v;
    const double rms = x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
    if (rms > 0.0)
        for (float& v : x)
            v = static_cast<float>(v / rms);
}

// Paul Kellet's parallel one-pole approximation of a -3 dB/octave slope.
std::vector<float> pink(size_t length, std::mt19937& random) {
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    std::vector<float> x(length);
    // b6 carries the previous sample's white term, so the sum gets a one-sample-delayed copy of
    // it.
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
    return x;
}

// -6 dB/octave: white noise through a leaky integrator (corner about 8 Hz at
// 48 kHz), so that the level does not wander off.
std::vector<float> brown(size_t length, double sampleRate, std::mt19937& random) {
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    // At 48 kHz, leak = exp(-2π·8/48000) ≈ 0.99895; each sample keeps that fraction of the running
    // sum, which bounds its wander.
    const auto leak = static_cast<float>(std::exp(-kTwoPi * 8.0 / sampleRate));
    std::vector<float> x(length);
    float y = 0.0f;
    for (float& v : x) {
        y = leak * y + gauss(random);
        v = y;
    }
    return x;
}

// Mains hum: the fundamental and harmonics up to 2 kHz with 1/k amplitudes
// (odd harmonics 6 dB stronger, as rectifier and transformer hum has them),
// a slow 0.3 Hz wobble of the level, and a little broadband noise below it.
std::vector<float> hum(double fundamental, size_t length, double sampleRate, std::mt19937& random) {
    std::uniform_real_distribution<double> phase(0.0, kTwoPi);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    std::vector<double> phases;
    // One random phase per harmonic below 2 kHz: 39 for 50 Hz (39 × 50 = 1950), 33 for 60 Hz.
    for (int k = 1; k * fundamental < 2000.0; ++k)
        phases.push_back(phase(random));
    std::vector<float> x(length);
    for (size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / sampleRate;
        double sum = 0.0;
        for (size_t i = 0; i < phases.size(); ++i) {
            const double k = static_cast<double>(i + 1);
            // Even i is an odd harmonic k = i + 1 with amplitude 2/k, e.g. k = 1 gives 2, k = 2
            // gives 0.5 and k = 3 gives 0.667.
            const double amplitude = ((i % 2) == 0 ? 2.0 : 1.0) / k;
            sum += amplitude * std::sin(kTwoPi * fundamental * k * t + phases[i]);
        }
        // The level swings ±10 % at 0.3 Hz.
        const double wobble = 1.0 + 0.1 * std::sin(kTwoPi * 0.3 * t);
        x[n] = static_cast<float>(sum * wobble) + 0.01f * gauss(random);
    }
    return x;
}

// A slow level drift of +-depthDb: two incommensurate sines with random phases.
std::vector<float> levelDrift(size_t length, double sampleRate, double depthDb, std::mt19937& random) {
    std::uniform_real_distribution<double> phase(0.0, kTwoPi);
    const double p1 = phase(random), p2 = phase(random);
    std::vector<float> gain(length);
    for (size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / sampleRate;
        // The weights 0.6 and 0.4 sum to 1, so db stays within ±depthDb; for depthDb 3 the gain
        // stays between about 0.708 and 1.413.
        const double db = depthDb * (0.6 * std::sin(kTwoPi * 0.07 * t + p1) + 0.4 * std::sin(kTwoPi * 0.13 * t + p2));
        gain[n] = static_cast<float>(std::pow(10.0, db / 20.0));
    }
    return gain;
}

void onePoleLowPass(std::vector<float>& x, double cornerHz, double sampleRate) {
    const auto a = static_cast<float>(std::exp(-kTwoPi * cornerHz / sampleRate));
    float y = 0.0f;
    for (float& v : x) {
        // Unity gain at DC, so a constant input is passed unchanged once y settles.
        y = a * y + (1.0f - a) * v;
        v = y;
    }
}

void onePoleHighPass(std::vector<float>& x, double cornerHz, double sampleRate) {
    const auto a = static_cast<float>(std::exp(-kTwoPi * cornerHz / sampleRate));
    float low = 0.0f;
    for (float& v : x) {
        low = a * low + (1.0f - a) * v;
        // Subtracting the low-passed copy leaves the part above the corner.
        v -= low;
    }
}

// A desk fan: broadband air noise (pink, rolled off above 2 kHz), the blade
// tone (blade-pass frequency near 140 Hz, its pitch drifting by 1 %, with
// harmonics) 6 dB under it, the whole level drifting by +-3 dB.
std::vector<float> fan(size_t length, double sampleRate, std::mt19937& random) {
    std::vector<float> air = pink(length, random);
    onePoleLowPass(air, 2000.0, sampleRate);
    // Unit RMS air sets the reference against which the tone's 0.4 scale and the drift act.
    normalise(air);
    std::uniform_real_distribution<double> phase(0.0, kTwoPi);
    // Phases for the blade-pass tone and its first five harmonics.
    std::vector<double> phases(6);
    for (double& p : phases)
        p = phase(random);
    const std::vector<float> drift = levelDrift(length, sampleRate, 3.0, random);
    double bladePhase = 0.0;
    std::vector<float> x(length);
    for (size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / sampleRate;
        // The blade-pass frequency moves ±1 % around 140 Hz over a 20-second cycle.
        const double blade = 140.0 * (1.0 + 0.01 * std::sin(kTwoPi * 0.05 * t));
        // The phase is accumulated, not computed from t, so the tone stays continuous while its
        // frequency moves.
        bladePhase += kTwoPi * blade / sampleRate;
        double tone = 0.0;
        for (size_t k = 0; k < phases.size(); ++k)
            tone += std::sin(static_cast<double>(k + 1) * bladePhase + phases[k]) / static_cast<double>(k + 1);
        x[n] = drift[n] * (air[n] + static_cast<float>(0.5 * 0.8 * tone));
    }
    return x;
}

// Air conditioning: a low rumble (brown), a hiss of air (pink above 300 Hz),
// the compressor's 100 Hz hum with harmonics 15 dB under them, a +-1 dB drift.
std::vector<float> airConditioner(size_t length, double sampleRate, std::mt19937& random) {
    std::vector<float> rumble = brown(length, sampleRate, random);
    // Rumble and hiss are each brought to unit RMS before the 0.8 and 0.6 mixing weights apply.
    normalise(rumble);
    std::vector<float> hiss = pink(length, random);
    onePoleHighPass(hiss, 300.0, sampleRate);
    normalise(hiss);
    const std::vector<float> compressor = hum(100.0, length, sampleRate, random);
    const std::vector<float> drift = levelDrift(length, sampleRate, 1.0, random);
    std::vector<float> x(length);
    float normaliseCompressor = 0.0f;
    for (float v : compressor)
        normaliseCompressor = std::max(normaliseCompressor, std::abs(v));
    for (size_t n = 0; n < length; ++n)
        x[n] = drift[n] * (0.8f * rumble[n] + 0.6f * hiss[n] + 0.18f * compressor[n] / normaliseCompressor);
    return x;
}

// One mechanical click: a few damped resonances of the key or button
// (frequencies and decay times drawn from the given ranges) over a short
// burst of noise, added into x at start.
void addClick(std::vector<float>& x, size_t start, double sampleRate, double amplitude, double lowHz, double highHz,
              double longestDecay, std::mt19937& random) {
    std::uniform_real_distribution<double> frequency(lowHz, highHz);
    std::uniform_real_distribution<double> decay(longestDecay / 3.0, longestDecay);
    std::uniform_real_distribution<double> phase(0.0, kTwoPi);
    std::normal_distribution<double> gauss(0.0, 1.0);
    struct Mode {
        double hz, tau, phase, weight;
    };
    Mode modes[4];
    for (Mode& m : modes)
        m = {frequency(random), decay(random), phase(random), 0.5 + 0.5 * std::abs(gauss(random))};
    // For longestDecay 0.006 at 48 kHz this is 5 × 0.006 × 48000 = 1440 samples.
    const auto length = static_cast<size_t>(5.0 * longestDecay * sampleRate);
    // A click near the end is cut at x.size(); one starting beyond it adds nothing.
    for (size_t i = 0; i < length && start + i < x.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // The noise burst decays with a 0.8 ms time constant.
        double v = 0.6 * gauss(random) * std::exp(-t / 0.0008);
        for (const Mode& m : modes)
            v += m.weight * std::exp(-t / m.tau) * std::sin(kTwoPi * m.hz * t + m.phase);
        x[start + i] += static_cast<float>(amplitude * v);
    }
}

// Typing: 5 to 12 keystrokes per second (the rate changes every second),
// each a press and, 50 to 120 ms later, a weaker release; levels vary by
// +-4 dB; a faint room noise 60 dB under the clicks.
std::vector<float> keyboard(size_t length, double sampleRate, std::mt19937& random) {
    std::vector<float> x(length, 0.0f);
    std::uniform_real_distribution<double> rate(5.0, 12.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> releaseDelay(0.05, 0.12);
    std::normal_distribution<double> levelDb(0.0, 2.0);
    // The first keystroke is 50 ms in.
    double t = 0.05;
    double perSecond = rate(random);
    double nextRateChange = 1.0;
    const double seconds = static_cast<double>(length) / sampleRate;
    while (t < seconds) {
        // The rate is redrawn at most once per keystroke, when t has passed the next whole second.
        if (t >= nextRateChange) {
            perSecond = rate(random);
            nextRateChange += 1.0;
        }
        // The level draw has a 2 dB standard deviation, clamped to ±4 dB.
        const double amplitude = std::pow(10.0, std::clamp(levelDb(random), -4.0, 4.0) / 20.0);
        addClick(x, static_cast<size_t>(t * sampleRate), sampleRate, amplitude, 1500.0, 7000.0, 0.006, random);
        addClick(x, static_cast<size_t>((t + releaseDelay(random)) * sampleRate), sampleRate, 0.5 * amplitude, 2000.0,
                 8000.0, 0.004, random);
        // Intervals between keystrokes: exponential around the rate, at least 40 ms.
        t += std::max(0.04, -std::log(1.0 - unit(random)) / perSecond);
    }
    // Room noise with standard deviation 0.001.
    std::normal_distribution<float> gauss(0.0f, 1e-3f);
    for (float& v : x)
        v += gauss(random);
    return x;
}

// Mouse buttons: about 1.5 clicks per second, a fifth of them double clicks,
// each a sharp press and a release 70 to 150 ms later.
std::vector<float> mouse(size_t length, double sampleRate, std::mt19937& random) {
    std::vector<float> x(length, 0.0f);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> releaseDelay(0.07, 0.15);
    // The first click is 200 ms in.
    double t = 0.2;
    const double seconds = static_cast<double>(length) / sampleRate;
    while (t < seconds) {
        const int presses = unit(random) < 0.2 ? 2 : 1;
        for (int p = 0; p < presses; ++p) {
            // The second press of a double click follows 200 ms after the first.
            const double press = t + 0.2 * p;
            addClick(x, static_cast<size_t>(press * sampleRate), sampleRate, 1.0, 3000.0, 9000.0, 0.003, random);
            addClick(x, static_cast<size_t>((press + releaseDelay(random)) * sampleRate), sampleRate, 0.6, 3000.0,
                     9000.0, 0.002, random);
        }
        // A mean interval of 1/1.5 ≈ 667 ms, at least 300 ms.
        t += std::max(0.3, -std::log(1.0 - unit(random)) / 1.5);
    }
    std::normal_distribution<float> gauss(0.0f, 1e-3f);
    for (float& v : x)
        v += gauss(random);
    return x;
}

} // namespace

std::vector<float> NoiseSignal::generate(NoiseKind kind, size_t length, double sampleRate, std::uint32_t seed,
                                         const std::vector<float>* babble) {
    // All draws come from this one generator, so the same kind, length, rate and seed give the
    // same samples.
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    std::vector<float> x(length, 0.0f);
    switch (kind) {
        case NoiseKind::none:
            // none returns silence directly, without normalising.
            return x;
        case NoiseKind::white:
            for (float& v : x)
                v = gauss(random);
            break;
        case NoiseKind::pink: x = pink(length, random); break;
        case NoiseKind::brown: x = brown(length, sampleRate, random); break;
        case NoiseKind::hum50: x = hum(50.0, length, sampleRate, random); break;
        case NoiseKind::hum60: x = hum(60.0, length, sampleRate, random); break;
        case NoiseKind::fan: x = fan(length, sampleRate, random); break;
        case NoiseKind::airConditioner: x = airConditioner(length, sampleRate, random); break;
        case NoiseKind::keyboard: x = keyboard(length, sampleRate, random); break;
        case NoiseKind::mouse: x = mouse(length, sampleRate, random); break;
        case NoiseKind::babble:
            // With no recording given, babble stays silent.
            if (babble != nullptr && !babble->empty()) {
                // Start at a seed-dependent place so that two runs differ.
                const size_t offset = (seed * 7919u) % babble->size();
                for (size_t n = 0; n < length; ++n)
                    x[n] = (*babble)[(n + offset) % babble->size()];
            }
            break;
    }
    // Every kind but none leaves here with unit RMS, whatever level its generator produced.
    normalise(x);
    return x;
}

std::string NoiseSignal::name(NoiseKind kind) {
    switch (kind) {
        case NoiseKind::none: return "clean speech";
        case NoiseKind::white: return "white";
        case NoiseKind::pink: return "pink";
        case NoiseKind::brown: return "brown";
        case NoiseKind::hum50: return "hum 50 Hz";
        case NoiseKind::hum60: return "hum 60 Hz";
        case NoiseKind::fan: return "fan";
        case NoiseKind::airConditioner: return "air conditioning";
        case NoiseKind::keyboard: return "keyboard";
        case NoiseKind::mouse: return "mouse clicks";
        case NoiseKind::babble: return "babble (4 talkers)";
    }
    // Only reached for a value outside the enumerators.
    return "?";
}

// Short identifiers without spaces.
std::string NoiseSignal::key(NoiseKind kind) {
    switch (kind) {
        case NoiseKind::none: return "none";
        case NoiseKind::white: return "white";
        case NoiseKind::pink: return "pink";
        case NoiseKind::brown: return "brown";
        case NoiseKind::hum50: return "hum50";
        case NoiseKind::hum60: return "hum60";
        case NoiseKind::fan: return "fan";
        case NoiseKind::airConditioner: return "ac";
        case NoiseKind::keyboard: return "keyboard";
        case NoiseKind::mouse: return "mouse";
        case NoiseKind::babble: return "babble";
    }
    return "?";
}

const std::vector<NoiseKind>& NoiseSignal::allKinds() {
    // The ten evaluated kinds in reporting order; none is left out.
    static const std::vector<NoiseKind> kinds = {
        NoiseKind::keyboard,
        NoiseKind::mouse,
        NoiseKind::fan,
        NoiseKind::airConditioner,
        NoiseKind::hum50,
        NoiseKind::hum60,
        NoiseKind::white,
        NoiseKind::pink,
        NoiseKind::brown,
        NoiseKind::babble,
    };
    return kinds;
}

// The stationary kinds; keyboard, mouse, babble and none give false.
bool NoiseSignal::isSteady(NoiseKind kind) {
    switch (kind) {
        case NoiseKind::white:
        case NoiseKind::pink:
        case NoiseKind::brown:
        case NoiseKind::hum50:
        case NoiseKind::hum60:
        case NoiseKind::fan:
        case NoiseKind::airConditioner: return true;
        default: return false;
    }
}

} // namespace headset::denoiser::evaluation
