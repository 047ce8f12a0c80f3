// CPU per second of audio for the equaliser at 48 kHz stereo in 512-frame
// blocks, the application's playback block size.
#include "GainSolver.h"
#include "GraphicEq.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace headset;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocksPerSecond = 94; // 94 x 512 frames = 1.003 s

struct Stereo {
    std::vector<float> left, right;
    Stereo() : left(kBlock), right(kBlock) {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        for (int i = 0; i < kBlock; ++i) {
            left[static_cast<std::size_t>(i)] = d(rng);
            right[static_cast<std::size_t>(i)] = d(rng);
        }
    }
};

void setRandomSliders(eq2::GraphicEq& eq, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-10.0, 10.0);
    for (std::size_t b = 0; b < eq2::kNumBands; ++b)
        eq.setBandGainDb(b, d(rng));
}

// mode 0: all sliders at 0 dB (every section skipped)
// mode 1: a fixed random setting within +-10 dB (every section runs)
// mode 2: a slider moves before every block (solve and glide never stop)
void BM_GraphicEq(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    eq2::GraphicEq eq;
    if (mode != 0)
        setRandomSliders(eq, 1);
    eq.prepare(kRate);
    Stereo audio;
    float* channels[] = {audio.left.data(), audio.right.data()};
    unsigned moves = 0;
    for (auto _ : state) {
        for (int block = 0; block < kBlocksPerSecond; ++block) {
            if (mode == 2) {
                eq.setBandGainDb(moves % eq2::kNumBands, (moves % 2) ? 8.0 : -8.0);
                ++moves;
            }
            eq.process(channels, 2, kBlock);
        }
        benchmark::ClobberMemory();
    }
    const double audioSeconds = double(state.iterations()) * kBlocksPerSecond * kBlock / kRate;
    state.counters["cpu_fraction"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GraphicEq)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One solve for a fresh random setting: the work a slider change costs the
// audio thread at the start of the next block.
void BM_GainSolve(benchmark::State& state) {
    eq2::GainSolver solver;
    solver.prepare(kRate);
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> d(-10.0, 10.0);
    eq2::GainSolver::Gains sliders{}, sections{};
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& s : sliders)
            s = d(rng);
        state.ResumeTiming();
        benchmark::DoNotOptimize(solver.solve(sliders, sections));
    }
}
BENCHMARK(BM_GainSolve)->Unit(benchmark::kMicrosecond);

} // namespace
