// CPU cost of one de-noiser instance on speech-like noisy input, mono, blocks
// of 512 as the application's audio device delivers them. cpu_fraction is the
// CPU time per second of audio (0.01 = 1 % of one core). learned: with the
// learned band gain model switched on.
#include "SpeechDenoiser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using headset::denoiser::SpeechDenoiser;

namespace {

std::vector<float> noisyTone(size_t length, double sampleRate) {
    std::mt19937 random(7);
    std::normal_distribution<float> gauss(0.0f, 0.02f);
    std::vector<float> x(length);
    for (size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / sampleRate;
        // A tone switched on and off at 2 Hz stands in for speech bursts.
        const double envelope = std::sin(2.0 * std::numbers::pi * 2.0 * t) > 0.0 ? 0.1 : 0.0;
        x[n] = static_cast<float>(envelope * std::sin(2.0 * std::numbers::pi * 440.0 * t)) + gauss(random);
    }
    return x;
}

void processOneSecond(benchmark::State& state) {
    const double sampleRate = static_cast<double>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const int channels = static_cast<int>(state.range(2));
    SpeechDenoiser denoiser;
    denoiser.prepare(sampleRate);
    denoiser.parameters().setLearnedGains(state.range(3) != 0);
    denoiser.parameters().set(headset::denoiser::kThreshold, 0.8f);
    denoiser.parameters().set(headset::denoiser::kStrength, 0.8f);

    const auto seconds = static_cast<size_t>(sampleRate);
    const std::vector<float> source = noisyTone(seconds, sampleRate);
    std::vector<std::vector<float>> buffers(static_cast<size_t>(channels), source);
    std::vector<float*> pointers(static_cast<size_t>(channels));

    for (auto _ : state) {
        for (size_t start = 0; start + static_cast<size_t>(block) <= seconds; start += static_cast<size_t>(block)) {
            for (int c = 0; c < channels; ++c)
                pointers[static_cast<size_t>(c)] = buffers[static_cast<size_t>(c)].data() + start;
            denoiser.process(pointers.data(), channels, block);
        }
        benchmark::DoNotOptimize(buffers[0].data());
        benchmark::ClobberMemory();
        // Refill so every iteration sees the same noisy input.
        state.PauseTiming();
        for (auto& b : buffers)
            b = source;
        state.ResumeTiming();
    }
    // Rate counters divide by CPU time; inverted they give CPU seconds per
    // second of audio.
    state.counters["cpu_fraction"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(processOneSecond)
    ->ArgNames({"rate", "block", "channels", "learned"})
    ->Args({48000, 512, 1, 0})
    ->Args({48000, 512, 1, 1})
    ->Args({44100, 512, 1, 0})
    ->Args({96000, 512, 1, 0})
    ->Args({48000, 480, 2, 0})
    ->Args({48000, 480, 2, 1})
    ->Unit(benchmark::kMillisecond);
