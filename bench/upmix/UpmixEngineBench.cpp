// Engine throughput at 48 kHz stereo, fed one hop at a time as the surround
// processor does. cpu_fraction is CPU seconds spent per second of audio.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "upmix/UpmixEngine.h"

using namespace headset;

namespace {

void BM_UpmixEngine48k(benchmark::State& state) {
    const uint32_t rate = 48000;
    upmix::UpmixEngine engine;
    engine.prepareEngine(rate);
    const uint32_t slice = static_cast<uint32_t>(state.range(0));

    // A few seconds of a noisy stereo mix: partly correlated, so the position
    // analysis sees every kind of bin.
    const size_t length = 4 * rate;
    std::vector<float> left(length), right(length);
    std::mt19937 rng(1);
    std::normal_distribution<float> dist(0.0f, 0.2f);
    for (size_t i = 0; i < length; ++i) {
        const float common = dist(rng);
        left[i] = common + 0.5f * dist(rng);
        right[i] = 0.7f * common + 0.5f * dist(rng);
    }
    std::vector<float> out(upmix::UpmixEngine::OutputChannels * slice);

    size_t position = 0;
    int64_t samples = 0;
    for (auto _ : state) {
        if (position + slice > length) position = 0;
        float* ptrs[upmix::UpmixEngine::OutputChannels];
        for (uint32_t c = 0; c < upmix::UpmixEngine::OutputChannels; ++c) ptrs[c] = out.data() + c * slice;
        benchmark::DoNotOptimize(engine.processEngine(left.data() + position, right.data() + position, slice, ptrs));
        benchmark::ClobberMemory();
        position += slice;
        samples += slice;
    }
    state.counters["cpu_fraction"] =
        benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(samples);
}
BENCHMARK(BM_UpmixEngine48k)->Arg(418)->Arg(64)->MinTime(1.0);

} // namespace
