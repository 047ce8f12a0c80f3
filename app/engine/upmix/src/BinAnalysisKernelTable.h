#pragma once
// Interface of the per-bin analysis kernels (see BinAnalysisKernels.h).
#include <cstdint>

namespace upmix {

// Per-bin intermediate values, one array each of processed-bins length;
// allocated by the engine in prepare.
struct BinScratch {
    int32_t* cell;      // row * 21 + column of the position's grid cell
    float* rowFraction;
    float* colFraction;
    float* amplitude;   // sqrt(|L|^2 + |R|^2)
    float* unitRe[3];   // unit phasors of left, right, left + right
    float* unitIm[3];
    float* diffRe[2];   // L - rhoL R and R - rhoR L
    float* diffIm[2];
    float* target[7];   // map gain of each speaker at the bin's position (vector path only)
    float* plus[7];     // each speaker's spectrum before scattering: re + im
    float* minus[7];    // and re - im
};

struct BinAnalysisJob {
    const float* left;  // transformed upper band, N values
    const float* right;
    uint32_t transformSize;
    uint32_t processedBins;
    const uint32_t* bitReversal;
    float* ratioLeft;   // per bin, slewed
    float* ratioRight;
    float* gains;       // 7 x processedBins, slewed
    const float* positionX; // 64 x 64
    const float* positionY;
    const float* interleavedMaps; // 21 x 21 grid points of 8 floats: the seven map gains and a 0
    float* const* spectra;  // 7 x N, bit-reversed Hartley form
    float slewLimit;
    float ambience;
    BinScratch* scratch;
};

using BinAnalysisKernel = void (*)(const BinAnalysisJob&);

BinAnalysisKernel baselineBinAnalysisKernel();
BinAnalysisKernel avx2BinAnalysisKernel(); // only where the processor has AVX2 and FMA

} // namespace upmix
