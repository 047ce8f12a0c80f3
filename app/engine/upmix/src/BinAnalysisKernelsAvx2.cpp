// The per-bin analysis eight bins at a time with AVX2 + FMA: the arithmetic of
// BinAnalysisKernels.h lane for lane, table lookups as gathers. Bins that do
// not fill a vector go through the reference code.
#define BIN_KERNEL_NS avx2
#include "BinAnalysisKernels.h"

#include <immintrin.h>

namespace headset::upmix {

namespace avx2 {

namespace {

// Broadcasts a scalar to all eight lanes.
inline __m256 splat(float v) { return _mm256_set1_ps(v); }

// Reverses lane order so that a forward load ending at index n - k0 gives lane i the value at n -
// k0 - i, which is the mirror partner of bin k0 + i.
inline __m256 reversed(__m256 v) { return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }

inline __m256 slew8(__m256 current, __m256 target, __m256 limit) {
    // Moves current towards target by at most limit per lane, like the scalar slew; the limit is
    // assumed non-negative.
    const __m256 step = _mm256_min_ps(_mm256_max_ps(target - current, -limit), limit);
    return current + step;
}

inline __m256 absAtan2(__m256 y, __m256 x) {
    const __m256 signBit = splat(-0.0f);
    const __m256 ax = _mm256_andnot_ps(signBit, x);
    const __m256 ay = _mm256_andnot_ps(signBit, y);
    const __m256 big = _mm256_max_ps(ax, ay), small = _mm256_min_ps(ax, ay);
    const __m256 a = small / _mm256_max_ps(big, splat(1e-30f));
    const __m256 s = a * a;
    // Evaluates the same polynomial as the scalar absAtan2 in Horner form, with one FMA per
    // coefficient, starting from the highest one.
    __m256 poly = splat(-0.01172120f);
    poly = _mm256_fmadd_ps(poly, s, splat(0.05265332f));
    poly = _mm256_fmadd_ps(poly, s, splat(-0.11643287f));
    poly = _mm256_fmadd_ps(poly, s, splat(0.19354346f));
    poly = _mm256_fmadd_ps(poly, s, splat(-0.33262347f));
    poly = _mm256_fmadd_ps(poly, s, splat(0.99997726f));
    __m256 r = a * poly;
    // Folds in the octant where |y| > |x| (r becomes pi/2 - r), then the left half-plane (r
    // becomes pi - r). Both compares are ordered, so a NaN lane keeps its earlier value.
    r = _mm256_blendv_ps(r, splat(0.5f * kPi) - r, _mm256_cmp_ps(ay, ax, _CMP_GT_OQ));
    return _mm256_blendv_ps(r, splat(kPi) - r, _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LT_OQ));
}

inline void cellOf8(__m256 coord, float maxIndex, __m256i& index, __m256& fraction) {
    const __m256 positive = _mm256_cmp_ps(coord, _mm256_setzero_ps(), _CMP_GT_OQ); // false for NaN
    // AND with the compare mask clears NaN and non-positive lanes to +0.0, so they read cell 0
    // with fraction 0.
    const __m256 c = _mm256_and_ps(positive, _mm256_min_ps(coord, splat(maxIndex + 1.0f)));
    // Truncation followed by the cap gives the index. For example, with coord 63.7 and maxIndex
    // 62: c = 63, the truncated value is 63, the cap makes i = 62, and the fraction is 1, which is
    // exactly the last grid column.
    const __m256 i = _mm256_min_ps(_mm256_cvtepi32_ps(_mm256_cvttps_epi32(c)), splat(maxIndex));
    index = _mm256_cvttps_epi32(i);
    fraction = c - i;
}

// Bilinear value at flat index p of a table with `columns` columns.
inline __m256 bilinear8(const float* table, __m256i p, int columns, __m256 rowFraction, __m256 colFraction) {
    // Gather offsets are element indices scaled by 4 bytes. The cap in cellOf8 keeps p + columns +
    // 1 inside the table.
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i down = _mm256_set1_epi32(columns);
    const __m256i q = _mm256_add_epi32(p, down);
    const __m256 a = _mm256_i32gather_ps(table, p, 4);
    const __m256 b = _mm256_i32gather_ps(table, _mm256_add_epi32(p, one), 4);
    const __m256 c = _mm256_i32gather_ps(table, q, 4);
    const __m256 d = _mm256_i32gather_ps(table, _mm256_add_epi32(q, one), 4);
    const __m256 top = _mm256_fmadd_ps(colFraction, b - a, a);
    const __m256 bottom = _mm256_fmadd_ps(colFraction, d - c, c);
    return _mm256_fmadd_ps(rowFraction, bottom - top, top);
}

inline __m256 load(const float* p) { return _mm256_loadu_ps(p); }
inline void store(float* p, __m256 v) { _mm256_storeu_ps(p, v); }

// Rows r[0..7] become columns.
inline void transpose8(__m256* r) {
    // A standard 8x8 transpose: the unpacks pair up rows, the shuffles form 4x4 blocks within each
    // 128-bit half, and permute2f128 swaps the halves. Afterwards r[s] holds speaker s's gains for
    // the eight bins, and r[7] holds the zero padding.
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// Pass 1 for bins k0..k0+7.
inline void locate8(const BinAnalysisJob& job, uint32_t k0) {
    const uint32_t n = job.transformSize;
    BinScratch& t = *job.scratch;
    const __m256 limit = splat(job.slewLimit);
    const __m256 zero = _mm256_setzero_ps(), one = splat(1.0f);

    // The load at n - k0 - 7 covers n - k0 - 7 .. n - k0, and after reversal lane i is bin n - (k0
    // + i). This relies on k0 >= 1, so the load never reaches index n.
    const __m256 hlk = load(job.left + k0), hln = reversed(load(job.left + n - k0 - 7));
    const __m256 hrk = load(job.right + k0), hrn = reversed(load(job.right + n - k0 - 7));
    const __m256 lre = hlk + hln, lim = hlk - hln;
    const __m256 rre = hrk + hrn, rim = hrk - hrn;
    const __m256 magL = _mm256_sqrt_ps(lre * lre + lim * lim);
    const __m256 magR = _mm256_sqrt_ps(rre * rre + rim * rim);
    const __m256 m = _mm256_min_ps(magL, magR);
    const __m256 rhoR = slew8(load(job.ratioRight + k0), m / (magL + splat(kTiny)), limit);
    const __m256 rhoL = slew8(load(job.ratioLeft + k0), m / (magR + splat(kTiny)), limit);
    store(job.ratioRight + k0, rhoR);
    store(job.ratioLeft + k0, rhoL);

    const __m256 sum = magL + magR;
    // For silent lanes, where sum is 0, this division yields NaN or infinity. The blend below
    // replaces it with 0 when sum < kSilent, matching the scalar branch without branching.
    const __m256 ratio = _mm256_min_ps(_mm256_max_ps((magR - magL) / sum, splat(-1.0f)), one);
    const __m256 d = _mm256_blendv_ps(ratio, zero, _mm256_cmp_ps(sum, splat(kSilent), _CMP_LT_OQ));
    const __m256 phaseDifference = absAtan2(rim * lre - rre * lim, rre * lre + rim * lim);

    __m256i pi, pj;
    __m256 pfi, pfj;
    cellOf8((d + one) * splat(31.5f), 62.0f, pi, pfi);
    cellOf8(phaseDifference * splat(63.0f / kPi), 62.0f, pj, pfj);
    // Shifting left by 6 multiplies by 64, the PositionMap row length, giving the same flat index
    // p = pi * 64 + pj as the scalar code.
    const __m256i p = _mm256_add_epi32(_mm256_slli_epi32(pi, 6), pj);
    const __m256 y = bilinear8(job.positionY, p, 64, pfi, pfj);
    const __m256 x = bilinear8(job.positionX, p, 64, pfi, pfj);

    __m256i ci, cj;
    __m256 cfi, cfj;
    cellOf8((y + one) * splat(10.0f), 19.0f, ci, cfi);
    cellOf8((x + one) * splat(10.0f), 19.0f, cj, cfj);
    // row * 21 + column into the 21 x 21 channel maps; the cap of 19 on both indices keeps the
    // cell + 22 neighbour in range.
    const __m256i cell = _mm256_add_epi32(_mm256_mullo_epi32(ci, _mm256_set1_epi32(kMapGrid)), cj);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t.cell + k0), cell);
    store(t.rowFraction + k0, cfi);
    store(t.colFraction + k0, cfj);
    store(t.amplitude + k0, _mm256_sqrt_ps(magL * magL + magR * magR));

    // All seven map gains of one bin come from four 8-float loads; a transpose
    // turns the eight bins' gain vectors into one vector of bins per speaker.
    __m256 gainsOfBin[8];
    // Reads back the cells and fractions just stored, one bin at a time. At q, the point q + 8 is
    // the next column's grid point and q + kMapGrid * 8 is the next row's, since each grid point
    // holds 8 floats.
    for (uint32_t i = 0; i < 8; ++i) {
        const float* q = job.interleavedMaps + static_cast<size_t>(t.cell[k0 + i]) * 8;
        const __m256 cf = splat(t.colFraction[k0 + i]), rf = splat(t.rowFraction[k0 + i]);
        const __m256 a = load(q), b = load(q + 8), c = load(q + kMapGrid * 8), e = load(q + kMapGrid * 8 + 8);
        const __m256 top = _mm256_fmadd_ps(cf, b - a, a);
        const __m256 bottom = _mm256_fmadd_ps(cf, e - c, c);
        gainsOfBin[i] = _mm256_fmadd_ps(rf, bottom - top, top);
    }
    transpose8(gainsOfBin);
    // Only the seven real speakers are stored, and speaker8 reads them from target. The scalar
    // speakerBins for tail bins looks up the map itself, because locateBins does not fill target.
    for (uint32_t s = 0; s < kMapSpeakers; ++s) store(t.target[s] + k0, gainsOfBin[s]);

    const __m256 cre = lre + rre, cim = lim + rim;
    const __m256 magC = _mm256_sqrt_ps(cre * cre + cim * cim);
    const __m256 hasL = _mm256_cmp_ps(magL, zero, _CMP_GT_OQ);
    const __m256 hasR = _mm256_cmp_ps(magR, zero, _CMP_GT_OQ);
    const __m256 hasC = _mm256_cmp_ps(magC, zero, _CMP_GT_OQ);
    // A zero magnitude gives an infinite reciprocal, and the mask turns it into 0, so the
    // imaginary parts come out 0. The blends below then set the real part to 1, giving a unit
    // phasor of angle 0 for silence.
    const __m256 invL = _mm256_and_ps(hasL, one / magL);
    const __m256 invR = _mm256_and_ps(hasR, one / magR);
    const __m256 invC = _mm256_and_ps(hasC, one / magC);
    store(t.unitRe[0] + k0, _mm256_blendv_ps(one, lre * invL, hasL));
    store(t.unitIm[0] + k0, lim * invL);
    store(t.unitRe[1] + k0, _mm256_blendv_ps(one, rre * invR, hasR));
    store(t.unitIm[1] + k0, rim * invR);
    store(t.unitRe[2] + k0, _mm256_blendv_ps(one, cre * invC, hasC));
    store(t.unitIm[2] + k0, cim * invC);
    store(t.diffRe[0] + k0, lre - rhoL * rre);
    store(t.diffIm[0] + k0, lim - rhoL * rim);
    store(t.diffRe[1] + k0, rre - rhoR * lre);
    store(t.diffIm[1] + k0, rim - rhoR * lim);
}

// Pass 2 for speaker s, bins k0..k0+7.
inline void speaker8(const BinAnalysisJob& job, uint32_t s, const SpeakerMix& mix, uint32_t k0) {
    const BinScratch& t = *job.scratch;
    float* gains = job.gains + static_cast<size_t>(s) * job.processedBins + k0;
    // The vector path slews towards the precomputed target, whereas the scalar path interpolates
    // the map at this point; both reach the same gain from the same cell and fractions.
    const __m256 g = slew8(load(gains), load(t.target[s] + k0), splat(job.slewLimit));
    store(gains, g);
    const __m256 level = splat(mix.direct) * g * load(t.amplitude + k0);
    const __m256 ambience = splat(mix.ambience);
    // Spectrum of speaker s: level times the chosen unit phasor plus ambience times the difference
    // signal selected by source & 1, giving left-based differences for left speakers and
    // right-based ones for right speakers.
    const __m256 re = _mm256_fmadd_ps(level, load(t.unitRe[mix.source] + k0), ambience * load(t.diffRe[mix.source & 1u] + k0));
    const __m256 im = _mm256_fmadd_ps(level, load(t.unitIm[mix.source] + k0), ambience * load(t.diffIm[mix.source & 1u] + k0));
    store(t.plus[s] + k0, re + im);
    store(t.minus[s] + k0, re - im);
}

} // namespace

// Bin 0 is skipped here and starts at 1. For example, with processedBins 257, k0 runs 1, 9, ...,
// 249, so all 256 bins go eight at a time, and locateBins(257, 257) then does nothing. Every bin
// must be located before any speaker pass, because speaker8 and speakerBins read the cells,
// fractions and targets from pass 1.
void analyseBinsEntry(const BinAnalysisJob& job) {
    const uint32_t bins = job.processedBins;
    uint32_t k0 = 1;
    for (; k0 + 8 <= bins; k0 += 8) locate8(job, k0);
    locateBins(job, k0, bins);
    for (uint32_t s = 0; s < kMapSpeakers; ++s) {
        const SpeakerMix mix = speakerMix(s, job.ambience);
        uint32_t k = 1;
        for (; k + 8 <= bins; k += 8) speaker8(job, s, mix, k);
        speakerBins(job, s, k, bins);
    }
    scatterSpeakers(job);
}

} // namespace avx2

// Hands out the entry point without checking the processor; the caller chooses this kernel only
// where AVX2 and FMA are present.
BinAnalysisKernel avx2BinAnalysisKernel() { return &avx2::analyseBinsEntry; }

} // namespace headset::upmix
