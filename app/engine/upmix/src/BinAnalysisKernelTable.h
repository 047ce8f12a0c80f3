#pragma once
// Interface of the per-bin analysis kernels (see BinAnalysisKernels.h).
#include <cstddef>
#include <cstdint>

namespace headset::upmix {

// Per-bin intermediate values, one array each of processed-bins length;
// allocated by the engine in prepare.
struct BinScratch {
    int32_t* cell; // row * 21 + column of the position's grid cell
    float* rowFraction;
    float* colFraction;
    float* amplitude; // sqrt(|L|^2 + |R|^2)
    float* unitRe[3]; // unit phasors of left, right, left + right
    float* unitIm[3];
    float* diffRe[2]; // L - rhoL R and R - rhoR L
    float* diffIm[2];
    float* target[7]; // map gain of each speaker at the bin's position (vector path only)
    float* plus[7];   // each speaker's spectrum before scattering: re + im
    float* minus[7];  // and re - im
};

// The float arrays of a BinScratch: three single ones, the phasors and
// differences, and three per speaker.
constexpr size_t kBinScratchFloatArrays = 3 + 3 + 3 + 2 + 2 + 7 + 7 + 7;
static_assert(sizeof(BinScratch) == sizeof(int32_t*) + kBinScratchFloatArrays * sizeof(float*),
              "kBinScratchFloatArrays counts every float array of BinScratch");

// Points a BinScratch into `floats` (kBinScratchFloatArrays x bins, one
// array after the other in field order) and `cells` (bins). No allocation.
inline BinScratch layOutBinScratch(float* floats, int32_t* cells, uint32_t bins) {
    auto next = [&] {
        float* p = floats;
        floats += bins;
        return p;
    };
    BinScratch t;
    t.cell = cells;
    t.rowFraction = next();
    t.colFraction = next();
    t.amplitude = next();
    for (float*& p : t.unitRe) p = next();
    for (float*& p : t.unitIm) p = next();
    for (float*& p : t.diffRe) p = next();
    for (float*& p : t.diffIm) p = next();
    for (float*& p : t.target) p = next();
    for (float*& p : t.plus) p = next();
    for (float*& p : t.minus) p = next();
    return t;
}

struct BinAnalysisJob {
    const float* left; // transformed upper band, N values
    const float* right;
    uint32_t transformSize;
    uint32_t processedBins;
    const uint32_t* bitReversal;
    float* ratioLeft; // per bin, slewed
    float* ratioRight;
    float* gains;           // 7 x processedBins, slewed
    const float* positionX; // 64 x 64
    const float* positionY;
    const float* interleavedMaps; // 21 x 21 grid points of 8 floats: the seven map gains and a 0
    float* const* spectra;        // 7 x N, bit-reversed Hartley form
    float slewLimit;
    float ambience;
    BinScratch* scratch;
};

using BinAnalysisKernel = void (*)(const BinAnalysisJob&);

BinAnalysisKernel baselineBinAnalysisKernel();
BinAnalysisKernel avx2BinAnalysisKernel(); // only where the processor has AVX2 and FMA

} // namespace headset::upmix
