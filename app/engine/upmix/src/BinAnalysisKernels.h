#pragma once
// Per-bin analysis and spectral synthesis of one block: the plain reference
// version, bin by bin. The baseline kernel is this code; the AVX2 kernel runs
// eight bins at a time with the same arithmetic and uses these functions for
// the bins left over. Each translation unit defines BIN_KERNEL_NS first so the
// copies never share a symbol.
//
// Pass 1 runs over all bins and leaves, per bin, the grid cell of its position
// in the channel maps, the total amplitude, the unit phasors of left, right
// and their sum, and the two difference signals. Pass 2 runs once per speaker:
// the map gain at the cell, slewed, turns into that speaker's spectrum, which
// is then scattered to the bit-reversed positions the inverse transform reads.
#include <cstddef>
#include <cstdint>

#include "BinAnalysisKernelTable.h"
#include "upmix/UpmixDesignTables.h"

#ifndef BIN_KERNEL_NS
#error "define BIN_KERNEL_NS before including BinAnalysisKernels.h"
#endif

namespace headset::upmix::BIN_KERNEL_NS {

constexpr float kPi = 3.14159265358979f;
constexpr float kTiny = 1.0f / 8388608.0f;  // 2^-23, keeps ratios finite
constexpr float kSilent = 2.220446049e-16f; // 2^-52, below this a bin has no level difference
constexpr float kDirectGain = 1.2f;
constexpr float kSideAmbience = 0.2f;
constexpr float kRearAmbience = 0.8f;

inline float minf(float a, float b) { return a < b ? a : b; }
inline float maxf(float a, float b) { return a > b ? a : b; }
inline float slew(float current, float target, float limit) {
    return current + minf(maxf(target - current, -limit), limit);
}

// |atan2(y, x)| in 0..pi, branch-free; error below 1e-5 rad. atan2(0, 0) is 0.
inline float absAtan2(float y, float x) {
    const float ax = x < 0.0f ? -x : x;
    const float ay = y < 0.0f ? -y : y;
    const float big = maxf(ax, ay), small = minf(ax, ay);
    const float a = small / maxf(big, 1e-30f);
    const float s = a * a;
    float r = a * (0.99997726f + s * (-0.33262347f + s * (0.19354346f + s * (-0.11643287f +
                                                                             s * (0.05265332f + s * -0.01172120f)))));
    r = ay > ax ? 0.5f * kPi - r : r;
    return x < 0.0f ? kPi - r : r;
}

// Index limited to 0..maxIndex, fraction 0..1 (it reaches 1 past the last cell);
// a NaN coordinate reads cell 0.
inline void cellOf(float coord, float maxIndex, int32_t& index, float& fraction) {
    const float c = coord > 0.0f ? minf(coord, maxIndex + 1.0f) : 0.0f;
    const float i = minf(static_cast<float>(static_cast<int32_t>(c)), maxIndex);
    index = static_cast<int32_t>(i);
    fraction = c - i;
}

// Pass 1 for bins kBegin..kEnd-1.
inline void locateBins(const BinAnalysisJob& job, uint32_t kBegin, uint32_t kEnd) {
    const uint32_t n = job.transformSize;
    const float* hl = job.left;
    const float* hr = job.right;
    const float* posX = job.positionX;
    const float* posY = job.positionY;
    BinScratch& t = *job.scratch;
    const float limit = job.slewLimit;

    for (uint32_t k = kBegin; k < kEnd; ++k) {
        // Hartley pair to (twice) the conjugate spectrum; the same convention
        // is used on the way back, so phases come out right.
        const float lre = hl[k] + hl[n - k], lim = hl[k] - hl[n - k];
        const float rre = hr[k] + hr[n - k], rim = hr[k] - hr[n - k];
        const float magL = __builtin_sqrtf(lre * lre + lim * lim);
        const float magR = __builtin_sqrtf(rre * rre + rim * rim);
        const float m = minf(magL, magR);
        const float rhoR = slew(job.ratioRight[k], m / (magL + kTiny), limit);
        const float rhoL = slew(job.ratioLeft[k], m / (magR + kTiny), limit);
        job.ratioRight[k] = rhoR;
        job.ratioLeft[k] = rhoL;

        const float sum = magL + magR;
        const float d = sum < kSilent ? 0.0f : minf(maxf((magR - magL) / sum, -1.0f), 1.0f);
        // |phiR - phiL| folded into 0..pi is the angle of R conj(L).
        const float phaseDifference = absAtan2(rim * lre - rre * lim, rre * lre + rim * lim);

        int32_t pi, pj;
        float pfi, pfj;
        cellOf((d + 1.0f) * 31.5f, 62.0f, pi, pfi);
        cellOf(phaseDifference * (63.0f / kPi), 62.0f, pj, pfj);
        const int32_t p = pi * 64 + pj;
        const float y0 = posY[p] + pfj * (posY[p + 1] - posY[p]);
        const float y1 = posY[p + 64] + pfj * (posY[p + 65] - posY[p + 64]);
        const float x0 = posX[p] + pfj * (posX[p + 1] - posX[p]);
        const float x1 = posX[p + 64] + pfj * (posX[p + 65] - posX[p + 64]);
        const float y = y0 + pfi * (y1 - y0);
        const float x = x0 + pfi * (x1 - x0);

        int32_t ci, cj;
        float cfi, cfj;
        cellOf((y + 1.0f) * 10.0f, 19.0f, ci, cfi);
        cellOf((x + 1.0f) * 10.0f, 19.0f, cj, cfj);
        t.cell[k] = ci * kMapGrid + cj;
        t.rowFraction[k] = cfi;
        t.colFraction[k] = cfj;
        t.amplitude[k] = __builtin_sqrtf(magL * magL + magR * magR);

        // Unit phasors (angle 0 for silence).
        const float cre = lre + rre, cim = lim + rim;
        const float magC = __builtin_sqrtf(cre * cre + cim * cim);
        const float invL = magL > 0.0f ? 1.0f / magL : 0.0f;
        const float invR = magR > 0.0f ? 1.0f / magR : 0.0f;
        const float invC = magC > 0.0f ? 1.0f / magC : 0.0f;
        t.unitRe[0][k] = magL > 0.0f ? lre * invL : 1.0f;
        t.unitIm[0][k] = lim * invL;
        t.unitRe[1][k] = magR > 0.0f ? rre * invR : 1.0f;
        t.unitIm[1][k] = rim * invR;
        t.unitRe[2][k] = magC > 0.0f ? cre * invC : 1.0f;
        t.unitIm[2][k] = cim * invC;
        t.diffRe[0][k] = lre - rhoL * rre;
        t.diffIm[0][k] = lim - rhoL * rim;
        t.diffRe[1][k] = rre - rhoR * lre;
        t.diffIm[1][k] = rim - rhoR * lim;
    }
}

// Which phasor and difference signal each speaker takes, and how much.
struct SpeakerMix {
    uint32_t source; // phasor: 0 left, 1 right, 2 left + right; difference signal: source & 1
    float direct;
    float ambience;
};

inline SpeakerMix speakerMix(uint32_t s, float p) {
    switch (s) {
        case 0: return {0, kDirectGain, 0.0f};
        case 1: return {1, kDirectGain, 0.0f};
        case 2: return {2, kDirectGain, 0.0f};
        case 3: return {0, 1.0f - kSideAmbience * p, kSideAmbience * p};
        case 4: return {1, 1.0f - kSideAmbience * p, kSideAmbience * p};
        case 5: return {0, 1.0f - kRearAmbience * p, kRearAmbience * p};
        default: return {1, 1.0f - kRearAmbience * p, kRearAmbience * p};
    }
}

// Pass 2 for speaker s, bins kBegin..kEnd-1: the slewed map gain gives the
// speaker's spectrum as re + im (plus) and re - im (minus).
inline void speakerBins(const BinAnalysisJob& job, uint32_t s, uint32_t kBegin, uint32_t kEnd) {
    const BinScratch& t = *job.scratch;
    const SpeakerMix mix = speakerMix(s, job.ambience);
    const float* map = &upmixChannelMaps[s][0][0];
    float* gains = job.gains + static_cast<size_t>(s) * job.processedBins;
    const float* ure = t.unitRe[mix.source];
    const float* uim = t.unitIm[mix.source];
    const float* dre = t.diffRe[mix.source & 1u];
    const float* dim = t.diffIm[mix.source & 1u];
    for (uint32_t k = kBegin; k < kEnd; ++k) {
        const int32_t c = t.cell[k];
        const float cf = t.colFraction[k];
        const float top = map[c] + cf * (map[c + 1] - map[c]);
        const float bottom = map[c + kMapGrid] + cf * (map[c + kMapGrid + 1] - map[c + kMapGrid]);
        const float g = slew(gains[k], top + t.rowFraction[k] * (bottom - top), job.slewLimit);
        gains[k] = g;
        const float level = mix.direct * g * t.amplitude[k];
        const float re = level * ure[k] + mix.ambience * dre[k];
        const float im = level * uim[k] + mix.ambience * dim[k];
        t.plus[s][k] = re + im;
        t.minus[s][k] = re - im;
    }
}

// Last step: each speaker's values to the bit-reversed positions of bin k and
// of N - k. One speaker at a time: the seven spectra together would compete
// for the same cache sets.
inline void scatterSpeakers(const BinAnalysisJob& job) {
    const uint32_t n = job.transformSize, bins = job.processedBins;
    const uint32_t* rev = job.bitReversal;
    const BinScratch& t = *job.scratch;
    const uint32_t last = 2 * (bins - 1) == n ? bins - 1 : bins; // Nyquist is done below
    for (uint32_t s = 0; s < kMapSpeakers; ++s) {
        float* spectrum = job.spectra[s];
        const float* plus = t.plus[s];
        const float* minus = t.minus[s];
        for (uint32_t k = 1; k < last; ++k) {
            spectrum[rev[k]] = plus[k];
            spectrum[rev[n - k]] = minus[k];
        }
        if (last != bins) // a real bin: one Hartley value
            spectrum[rev[n / 2]] = 0.5f * (plus[n / 2] + minus[n / 2]);
    }
}

inline void analyseBinsScalar(const BinAnalysisJob& job) {
    locateBins(job, 1, job.processedBins);
    for (uint32_t s = 0; s < kMapSpeakers; ++s) speakerBins(job, s, 1, job.processedBins);
    scatterSpeakers(job);
}

} // namespace headset::upmix::BIN_KERNEL_NS
