// The vector kernel of the per-bin analysis against the plain reference, on
// the same random block: every spectrum value, gain and ratio must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "BinAnalysisKernelTable.h"
#include "dsp/CpuFeatures.h"
#include "dsp/HartleyTransform.h"
#include "upmix/PositionMap.h"
#include "upmix/UpmixDesignTables.h"

using namespace headset::upmix;
using headset::dsp::HartleyTransform;
using headset::dsp::processorHasAvx2AndFma;

namespace {

// Holds every buffer that one kernel call reads and writes, sized for a transform of 2^log2n
// points. Each run owns its own instance, so the reference and vector kernels never share state.
struct KernelRun {
    // bins = n/2 + 1 is the count of non-redundant bins of a real transform, for example 257 when
    // log2n is 9.
    explicit KernelRun(uint32_t log2n) : n(1u << log2n), bins(n / 2 + 1) {
        fht.prepare(log2n);
        left.resize(n);
        right.resize(n);
        ratioLeft.resize(bins);
        ratioRight.resize(bins);
        gains.resize(kMapSpeakers * bins);
        spectra.assign(kMapSpeakers * n, 0.0f);
        scratch.assign(kBinScratchFloatArrays * bins, 0.0f);
        cells.assign(bins, 0);
        // Maps are interleaved with a stride of 8 floats per grid point, so speaker s at point p
        // sits at p*8 + s. Any slot from kMapSpeakers up to 7 stays zero.
        maps.assign(kMapGrid * kMapGrid * 8, 0.0f);
        for (int point = 0; point < kMapGrid * kMapGrid; ++point)
            for (int s = 0; s < kMapSpeakers; ++s) maps[point * 8 + s] = (&upmixChannelMaps[s][0][0])[point];
        positions.build(PositionParameters{});
    }

    void fillRandom(unsigned seed) {
        std::mt19937 rng(seed);
        std::normal_distribution<float> dist;
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (uint32_t i = 0; i < n; ++i) {
            left[i] = dist(rng);
            // Some bins silent or one-sided, to reach the special cases.
            right[i] = i % 17 == 0 ? 0.0f : 0.6f * left[i] + dist(rng);
        }
        // The index i*101 mod n zeroes eight spread positions in both channels, for example 0,
        // 101, 202 and so on.
        for (uint32_t i = 0; i < 8; ++i) left[i * 101 % n] = right[i * 101 % n] = 0.0f;
        // The same seed consumed in the same order gives both runs identical samples, ratios and
        // gains.
        for (float& v : ratioLeft) v = unit(rng);
        for (float& v : ratioRight) v = unit(rng);
        for (float& v : gains) v = unit(rng);
    }

    void run(BinAnalysisKernel kernel) {
        // The scratch and cell arrays are laid out into per-bin views on every call, but their
        // contents persist from one call to the next.
        BinScratch t = layOutBinScratch(scratch.data(), cells.data(), bins);
        float* spectrumPtrs[kMapSpeakers];
        for (int s = 0; s < kMapSpeakers; ++s) spectrumPtrs[s] = spectra.data() + s * n;
        // Each speaker's spectrum is written into its own consecutive n-float slice of spectra.
        BinAnalysisJob job{left.data(), right.data(), n, bins, fht.bitReversal(), ratioLeft.data(),
                           ratioRight.data(), gains.data(), positions.positionX(), positions.positionY(), maps.data(),
                           spectrumPtrs, 0.130625f, 0.178343f, &t};
        kernel(job);
    }

    uint32_t n, bins;
    HartleyTransform fht;
    PositionMap positions;
    std::vector<float> left, right, ratioLeft, ratioRight, gains, spectra, scratch, maps;
    std::vector<int32_t> cells;
};

// The tolerance is relative plus absolute: 2e-4 times (1 + |b|), so a reference value of 3 allows
// 8e-4. ASSERT stops at the first mismatch.
void expectClose(const std::vector<float>& a, const std::vector<float>& b, const char* what) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 2e-4f * (1.0f + std::fabs(b[i]))) << what << " [" << i << "]";
}

TEST(BinAnalysisKernel, VectorKernelMatchesReference) {
    if (!processorHasAvx2AndFma()) GTEST_SKIP() << "no AVX2/FMA on this processor";
    // Covers transform sizes of 512, 2048 and 8192, each seeded with its log2n.
    for (uint32_t log2n : {9u, 11u, 13u}) {
        KernelRun reference(log2n), vector(log2n);
        reference.fillRandom(log2n);
        vector.fillRandom(log2n);
        for (int block = 0; block < 3; ++block) { // gains and ratios carry over between blocks
            reference.run(baselineBinAnalysisKernel());
            vector.run(avx2BinAnalysisKernel());
        }
        // Only the state left after the third block is compared, and the reference values set the
        // tolerance.
        expectClose(vector.spectra, reference.spectra, "spectrum");
        expectClose(vector.gains, reference.gains, "gain");
        expectClose(vector.ratioLeft, reference.ratioLeft, "left ratio");
        expectClose(vector.ratioRight, reference.ratioRight, "right ratio");
    }
}

} // namespace
