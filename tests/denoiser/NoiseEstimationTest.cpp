// The noise estimate and the speech evidence the gain rule builds on: the
// tracker's level in stationary noise and under a presence hint, the harmonic
// comb of a voiced frame, and presence probabilities of noise and speech bins.
#include "FrameLayout.h"
#include "HarmonicComb.h"
#include "LowDelayWindowPair.h"
#include "NoiseTracker.h"
#include "PowerMinimumTracker.h"
#include "SpeechPresence.h"
#include "dsp/FrequencyGainFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace headset::denoiser {
namespace {

// Periodograms of white noise (power 1 per sample) through the de-noiser's
// own analysis window and hop at 48 kHz; `louder` scales the power of bins
// [from, to) by the given factor.
class WhiteNoiseFrames {
public:
    WhiteNoiseFrames() : layout(*FrameLayout::forSampleRate(48000.0)) {
        windows.build(layout);
        transform.prepare(static_cast<uint32_t>(std::log2(layout.fftSize)));
        history.assign(static_cast<size_t>(layout.fftSize), 0.0f);
        power.assign(static_cast<size_t>(layout.bins()), 0.0f);
    }

    const float* next(int from = 0, int to = 0, float louder = 1.0f) {
        std::copy(history.begin() + layout.hop, history.end(), history.begin());
        for (int i = layout.fftSize - layout.hop; i < layout.fftSize; ++i)
            history[static_cast<size_t>(i)] = gauss(random);
        transform.analyse(history.data(), windows.analysis().data());
        transform.powerSpectrum(power.data());
        for (int b = from; b < to; ++b)
            power[static_cast<size_t>(b)] *= louder;
        return power.data();
    }

    // Expected periodogram value of a bin away from DC and Nyquist.
    double truePower() const {
        double sum = 0.0;
        for (float w : windows.analysis())
            sum += static_cast<double>(w) * w;
        return sum;
    }

    int framesPerSecond() const { return static_cast<int>(std::lround(1.0 / layout.hopSeconds())); }

    FrameLayout layout;
    LowDelayWindowPair windows;
    dsp::FrequencyGainFilter transform;
    std::vector<float> history;
    std::vector<float> power;
    std::mt19937 random{5};
    std::normal_distribution<float> gauss{0.0f, 1.0f};
};

double meanDb(const float* values, int from, int to, double reference) {
    double sum = 0.0;
    for (int b = from; b < to; ++b)
        sum += values[b];
    return 10.0 * std::log10(sum / (to - from) / reference);
}

TEST(NoiseTracker, SettlesOnTheTruePowerOfStationaryNoise) {
    WhiteNoiseFrames frames;
    NoiseTracker tracker;
    tracker.prepare(frames.layout.bins(), frames.layout.hopSeconds(), 6);
    for (int i = 0; i < 8 * frames.framesPerSecond(); ++i)
        tracker.update(frames.next(), 1.0f);
    // Averaged over many bins so that the estimate's own fluctuation is small:
    // a shortfall like the recursion's uncorrected 0.9 dB would show.
    EXPECT_NEAR(meanDb(tracker.noisePower(), 10, 500, frames.truePower()), 0.0, 0.3);
}

// A band louder by 10 dB for one second, as a sentence would be: with the
// gain rule's presence as a hint the estimate there stays put, without it
// the speech leaks in.
TEST(NoiseTracker, PresenceHintKeepsSpeechOutOfTheEstimate) {
    for (const bool hinted : {true, false}) {
        WhiteNoiseFrames frames;
        NoiseTracker tracker;
        const int bins = frames.layout.bins();
        tracker.prepare(bins, frames.layout.hopSeconds(), 6);
        std::vector<float> hint(static_cast<size_t>(bins), 0.0f);
        for (int i = 0; i < 4 * frames.framesPerSecond(); ++i)
            tracker.update(frames.next(), 1.0f, hint.data());
        const double before = meanDb(tracker.noisePower(), 20, 60, frames.truePower());
        std::fill(hint.begin() + 20, hint.begin() + 60, hinted ? 1.0f : 0.0f);
        for (int i = 0; i < frames.framesPerSecond(); ++i)
            tracker.update(frames.next(20, 60, 10.0f), 1.0f, hint.data());
        const double rise = meanDb(tracker.noisePower(), 20, 60, frames.truePower()) - before;
        if (hinted)
            EXPECT_LT(rise, 0.5);
        else
            EXPECT_GT(rise, 2.0);
    }
}

// The minimum statistics the tracker is held near: in stationary noise the
// window minimum times its bias compensation is the noise power, and it is
// there once the first subwindow (0.2 s, dropped) and one window (1.2 s) have passed.
TEST(PowerMinimumTracker, CompensatedMinimumOfStationaryNoiseIsItsPower) {
    WhiteNoiseFrames frames;
    PowerMinimumTracker minimum;
    minimum.prepare(frames.layout.bins(), frames.layout.hopSeconds());
    int framesToFull = 0;
    while (!minimum.windowFull()) {
        minimum.update(frames.next());
        ++framesToFull;
    }
    EXPECT_NEAR(framesToFull * frames.layout.hopSeconds(), 1.4, 0.05);
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < 10 * frames.framesPerSecond(); ++i) {
        minimum.update(frames.next());
        sum += meanDb(minimum.windowMinimum(), 10, 500, frames.truePower());
        ++count;
    }
    const double compensationDb = 10.0 * std::log10(PowerMinimumTracker::kBiasCompensation);
    EXPECT_NEAR(sum / count + compensationDb, 0.0, 0.5);
}

// ---- Speech evidence -------------------------------------------------------

constexpr int kBins = 513;
constexpr double kBinHz = 48000.0 / 1024.0;

TEST(HarmonicComb, FindsWeakHarmonicsThatNoSingleBinShows) {
    HarmonicComb comb;
    comb.prepare(kBins, kBinHz);
    std::mt19937 random(3);
    std::exponential_distribution<float> periodogram(1.0f);
    std::vector<float> noise(kBins);
    for (float& v : noise)
        v = periodogram(random);
    EXPECT_FALSE(comb.find(noise.data(), noise.data()));

    // 130 Hz voice, every harmonic 6 dB over the noise in its bin.
    std::vector<float> voiced(noise);
    std::vector<int> harmonics;
    for (double f = 130.0; f < 3000.0; f += 130.0) {
        const int bin = static_cast<int>(std::lround(f / kBinHz));
        voiced[static_cast<size_t>(bin)] = 4.0f;
        harmonics.push_back(bin);
    }
    ASSERT_TRUE(comb.find(voiced.data(), voiced.data()));
    for (int bin : harmonics)
        EXPECT_EQ(comb.marks()[bin], 1.0f) << bin;
    EXPECT_EQ(comb.marks()[static_cast<int>(5000.0 / kBinHz)], 0.0f);
}

TEST(SpeechPresence, NoiseBinsAreAbsentAndSpeechBinsPresent) {
    SpeechPresence presence;
    presence.prepare(kBins, 0.004, kBinHz);
    // Noise everywhere, speech at 10 dB SNR in 300 Hz .. 1 kHz.
    const int from = static_cast<int>(300.0 / kBinHz);
    const int to = static_cast<int>(1000.0 / kBinHz);
    std::vector<float> prior(kBins, 0.01f), post(kBins, 1.0f), p(kBins);
    for (int b = from; b < to; ++b) {
        prior[static_cast<size_t>(b)] = 10.0f;
        post[static_cast<size_t>(b)] = 11.0f;
    }
    for (int frame = 0; frame < 20; ++frame)
        presence.compute(prior.data(), post.data(), nullptr, p.data());
    EXPECT_GT(p[static_cast<size_t>((from + to) / 2)], 0.99f);
    EXPECT_LT(p[static_cast<size_t>(4000.0 / kBinHz)], 0.1f);

    // A weak harmonic (0 dB) in the noise region counts as speech once marked.
    const auto weak = static_cast<size_t>(3000.0 / kBinHz);
    prior[weak] = 1.0f;
    post[weak] = 2.0f;
    std::vector<float> marks(kBins, 0.0f);
    presence.compute(prior.data(), post.data(), nullptr, p.data());
    const float unmarked = p[weak];
    marks[weak] = 1.0f;
    presence.compute(prior.data(), post.data(), marks.data(), p.data());
    EXPECT_LT(unmarked, 0.3f);
    EXPECT_GT(p[weak], 0.8f);
}

} // namespace
} // namespace headset::denoiser
