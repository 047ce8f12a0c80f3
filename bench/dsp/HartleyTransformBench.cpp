// Our Hartley transform against FFTW's real-to-complex transform of the same
// size (single precision, FFTW_MEASURE plan, out of place: FFTW's best case).
// Both are timed in the same run, alternating batches so that both see the
// same machine load; fftw_ratio is our time divided by FFTW's.
//
// The engine writes its windowed samples straight to bit-reversed positions,
// so "ours" is the transform alone; fftw_ratio_with_permutation adds a
// separate bit-reversal copy for a like-for-like natural-order input.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <random>
#include <vector>

#include "dsp/HartleyTransform.h"

namespace {

using Clock = std::chrono::steady_clock;

struct FftwPlan {
    explicit FftwPlan(int n) {
        in = fftwf_alloc_real(n);
        out = fftwf_alloc_complex(n / 2 + 1);
        plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    }
    ~FftwPlan() {
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
    float* in;
    fftwf_complex* out;
    fftwf_plan plan;
};

void fill(float* p, size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (size_t i = 0; i < n; ++i) p[i] = dist(rng);
}

void BM_HartleyVsFftw(benchmark::State& state) {
    const uint32_t log2n = static_cast<uint32_t>(state.range(0));
    const uint32_t n = 1u << log2n;
    headset::dsp::HartleyTransform fht;
    fht.prepare(log2n);
    FftwPlan fftw(static_cast<int>(n));
    std::vector<float> data(n), natural(n);
    fill(data.data(), n, 1);
    fill(natural.data(), n, 2);
    fill(fftw.in, n, 3);

    constexpr int kBatch = 64;
    double ours = 0.0, permuted = 0.0, theirs = 0.0;
    int64_t transforms = 0;
    for (auto _ : state) {
        // Rescaling keeps repeated transforms of the same buffer finite.
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            fht.transform(data.data());
            data[0] *= 1e-3f;
        }
        auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            for (uint32_t k = 0; k < n; ++k) data[fht.bitReversal()[k]] = natural[k];
            fht.transform(data.data());
        }
        auto t2 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            fftwf_execute(fftw.plan);
            fftw.in[0] = fftw.out[1][0] * 1e-3f;
        }
        auto t3 = Clock::now();
        benchmark::DoNotOptimize(data.data());
        benchmark::DoNotOptimize(fftw.out);
        ours += std::chrono::duration<double>(t1 - t0).count();
        permuted += std::chrono::duration<double>(t2 - t1).count();
        theirs += std::chrono::duration<double>(t3 - t2).count();
        transforms += kBatch;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["ours_ns"] = ours / transforms * 1e9;
    state.counters["fftw_ns"] = theirs / transforms * 1e9;
    state.counters["fftw_ratio"] = ours / theirs;
    state.counters["fftw_ratio_with_permutation"] = permuted / theirs;
    state.counters["avx2"] = fht.usesAvx2() ? 1 : 0;
    state.SetItemsProcessed(transforms);
}
BENCHMARK(BM_HartleyVsFftw)->DenseRange(7, 13)->UseManualTime()->MinTime(0.5);

} // namespace
