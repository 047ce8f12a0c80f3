// Writes the training data of the learned band gain model: speech of the
// training voices (never the evaluation's) mixed with every kind of noise at
// several SNRs and levels, framed exactly as the de-noiser frames its input
// (its frame layout, analysis window and transform), and per frame the model's
// input features (BandEnergies::logPower of the mixture) with its targets:
// per band the ideal gain sqrt(S / (S + N)) from the clean speech's and the
// noise's own band powers (-1 where both are digital silence: no target),
// then the talker's activity (1 where the clean speech's frame power is
// within 40 dB of its loudest frame).
//
//   denoiser_training_data [--seconds S] [--seed N] [--snr A,B,...] OUTPUT
//
// File: "HSTD", then uint32 version (1), features, targets; then per mixture
// (one sequence) uint32 frames followed by frames x (features + targets)
// float32 values, little-endian.
#include "BandEnergies.h"
#include "FrameLayout.h"
#include "LowDelayWindowPair.h"
#include "NoiseSignal.h"
#include "SpeechCorpus.h"

#include "dsp/FrequencyGainFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace headset;
using namespace headset::denoiser;
using namespace headset::denoiser::evaluation;

namespace {

constexpr int kSampleRate = 48000;
constexpr std::uint32_t kVersion = 1;
constexpr int kTargets = BandEnergies::kBands + 1;

// The periodogram of every frame of a signal, hop by hop as DenoiserChannel
// frames its input (the frame holds the newest fftSize samples).
class Framer {
public:
    explicit Framer(const FrameLayout& layout) : layout_(layout) {
        windows_.build(layout);
        transform_.prepare(static_cast<uint32_t>(std::lround(std::log2(layout.fftSize))));
        bands_.prepare(layout);
    }

    // Band powers per frame, frames x kBands.
    std::vector<float> bandPowers(const std::vector<float>& signal) {
        const auto k = static_cast<size_t>(layout_.fftSize);
        const auto hop = static_cast<size_t>(layout_.hop);
        std::vector<float> frame(k, 0.0f);
        std::vector<float> power(static_cast<size_t>(layout_.bins()));
        std::vector<float> out;
        for (size_t start = 0; start + hop <= signal.size(); start += hop) {
            std::copy(frame.begin() + static_cast<std::ptrdiff_t>(hop), frame.end(), frame.begin());
            std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(start), hop, frame.end() - static_cast<std::ptrdiff_t>(hop));
            transform_.analyse(frame.data(), windows_.analysis().data());
            transform_.powerSpectrum(power.data());
            out.resize(out.size() + BandEnergies::kBands);
            bands_.sum(power.data(), out.data() + out.size() - BandEnergies::kBands);
        }
        return out;
    }

    const BandEnergies& bands() const { return bands_; }

private:
    FrameLayout layout_;
    LowDelayWindowPair windows_;
    dsp::FrequencyGainFilter transform_;
    BandEnergies bands_;
};

double activeRms(const std::vector<float>& x) {
    const size_t frame = kSampleRate / 50;
    std::vector<double> energy;
    for (size_t start = 0; start + frame <= x.size(); start += frame) {
        double e = 0.0;
        for (size_t i = start; i < start + frame; ++i)
            e += double(x[i]) * x[i];
        energy.push_back(e);
    }
    if (energy.empty())
        return 0.0;
    const double threshold = *std::max_element(energy.begin(), energy.end()) * 1e-4;
    double sum = 0.0;
    size_t count = 0;
    for (double e : energy)
        if (e > threshold) {
            sum += e;
            count += frame;
        }
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

void scaleTo(std::vector<float>& x, double rms) {
    const double own = activeRms(x);
    if (own > 0.0)
        for (float& v : x)
            v = static_cast<float>(v * rms / own);
}

struct Options {
    double seconds = 30.0;
    unsigned seed = 7;
    std::vector<double> snrs = {-5.0, 0.0, 5.0, 10.0, 20.0};
    std::string output;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue) {
            options.seconds = std::atof(argv[++i]);
        } else if (arg == "--seed" && hasValue) {
            options.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--snr" && hasValue) {
            options.snrs.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');)
                options.snrs.push_back(std::atof(item.c_str()));
        } else if (options.output.empty() && arg.rfind("--", 0) != 0) {
            options.output = arg;
        } else {
            return false;
        }
    }
    return !options.output.empty() && options.seconds >= 2.0 && !options.snrs.empty();
}

void writeU32(std::ofstream& out, std::uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); }

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--seconds S (>= 2)] [--seed N] [--snr A,B,...] OUTPUT\n", argv[0]);
        return 2;
    }
    const auto layout = FrameLayout::forSampleRate(kSampleRate);
    Framer framer(*layout);
    std::string error;
    const auto babble = SpeechCorpus::trainingBabble(kSampleRate, 60.0, error);
    if (!babble) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::ofstream out(options.output, std::ios::binary);
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", options.output.c_str());
        return 1;
    }
    out.write("HSTD", 4);
    writeU32(out, kVersion);
    writeU32(out, BandEnergies::kBands);
    writeU32(out, kTargets);

    std::mt19937 random(options.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<NoiseKind> kinds = NoiseSignal::allKinds();
    kinds.push_back(NoiseKind::none);
    size_t totalFrames = 0;
    unsigned condition = 0;
    for (NoiseKind kind : kinds) {
        for (double snr : options.snrs) {
            if (kind == NoiseKind::none && snr != options.snrs.front())
                continue; // clean speech needs no SNRs; it gets more levels below instead
            ++condition;
            auto script = SpeechCorpus::trainingScript(options.seconds, options.seed * 1000u + condition);
            auto speech = SpeechCorpus::synthesise(script, kSampleRate, 0.5 + 3.0 * unit(random), error);
            if (!speech) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            // Talker at -46 .. -16 dBFS active level.
            const double level = std::pow(10.0, (-46.0 + 30.0 * unit(random)) / 20.0);
            scaleTo(*speech, level);
            // Noise seeds far from the evaluation's (1).
            auto noise = NoiseSignal::generate(kind, speech->size(), kSampleRate, 1000u + condition, &*babble);
            scaleTo(noise, level / std::pow(10.0, snr / 20.0));
            // Half of the mixtures start on digital silence; a third jump by
            // +-15 dB somewhere.
            const double roll = unit(random);
            if (roll < 0.5)
                std::fill_n(noise.begin(), std::min(noise.size(), static_cast<size_t>(unit(random) * 3.0 * kSampleRate)), 0.0f);
            if (roll > 0.66) {
                const auto at = static_cast<size_t>(unit(random) * static_cast<double>(noise.size()));
                const auto gain = static_cast<float>(std::pow(10.0, (unit(random) < 0.5 ? -15.0 : 15.0) / 20.0));
                for (size_t n = at; n < noise.size(); ++n)
                    noise[n] *= gain;
            }
            std::vector<float> mixture(speech->size());
            for (size_t n = 0; n < mixture.size(); ++n)
                mixture[n] = (*speech)[n] + noise[n];

            const auto mixed = framer.bandPowers(mixture);
            const auto clean = framer.bandPowers(*speech);
            const auto noisy = framer.bandPowers(noise);
            const size_t frames = mixed.size() / BandEnergies::kBands;
            float loudest = 0.0f;
            for (size_t f = 0; f < frames; ++f) {
                float total = 0.0f;
                for (int b = 0; b < BandEnergies::kBands; ++b)
                    total += clean[f * BandEnergies::kBands + static_cast<size_t>(b)];
                loudest = std::max(loudest, total);
            }
            writeU32(out, static_cast<std::uint32_t>(frames));
            std::vector<float> record(BandEnergies::kBands + kTargets);
            for (size_t f = 0; f < frames; ++f) {
                const float* m = mixed.data() + f * BandEnergies::kBands;
                const float* s = clean.data() + f * BandEnergies::kBands;
                const float* v = noisy.data() + f * BandEnergies::kBands;
                BandEnergies::toLog(m, record.data());
                float speechTotal = 0.0f;
                for (int b = 0; b < BandEnergies::kBands; ++b) {
                    const float both = s[b] + v[b];
                    record[static_cast<size_t>(BandEnergies::kBands + b)] =
                        both > 1e-12f ? std::sqrt(s[b] / both) : -1.0f;
                    speechTotal += s[b];
                }
                record.back() = speechTotal > loudest * 1e-4f && speechTotal > 0.0f ? 1.0f : 0.0f;
                out.write(reinterpret_cast<const char*>(record.data()),
                          static_cast<std::streamsize>(record.size() * sizeof(float)));
            }
            totalFrames += frames;
            std::fprintf(stderr, "%-12s %+5.1f dB SNR: %zu frames\n", NoiseSignal::key(kind).c_str(), snr, frames);
        }
    }
    std::fprintf(stderr, "%zu frames in %u sequences\n", totalFrames, condition);
    return out.good() ? 0 : 1;
}
