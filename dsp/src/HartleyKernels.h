#pragma once
// Fast Hartley transform kernels, written once on 8-float vectors (GCC/Clang
// vector extensions) and compiled twice: for the baseline instruction set and
// for AVX2+FMA. Each translation unit defines HARTLEY_KERNEL_NS before including
// this header so the two copies never share a symbol.
//
// Decimation in time on bit-reversed input, natural-order output, unnormalised:
//   H[k] = sum_n x[n] (cos + sin)(2 pi n k / N).
// Combining two half-length transforms E (even samples) and O (odd samples),
// with c = cos(2 pi k / len), s = sin(2 pi k / len) and j = len/2 - k:
//   H[k]         = E[k] + c O[k] + s O[j]      H[k + len/2] = E[k] - (c O[k] + s O[j])
//   H[j]         = E[j] + s O[k] - c O[j]      H[j + len/2] = E[j] - (s O[k] - c O[j])
// so indices k and j are always updated together, in place.
//
// Pass 1 runs the first five stages (32-point transforms) on eight blocks at a
// time: an 8 x 8 transpose puts one block in each vector lane, so every
// butterfly is a plain vector operation. The remaining stages go two at a
// time (one pass over memory for two stages), with one single stage at the
// end when their number is odd; they pair k with its mirror indices inside
// each block, eight k at a time against eight reversed mirrors.
#include <cstdint>
#include <cstring>

#ifndef HARTLEY_KERNEL_NS
#error "define HARTLEY_KERNEL_NS before including HartleyKernels.h"
#endif

namespace headset::dsp::HARTLEY_KERNEL_NS {

using v8 = float __attribute__((vector_size(32)));
using v8i = int32_t __attribute__((vector_size(32)));

inline __attribute__((always_inline)) v8 load(const float* p) {
    v8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline __attribute__((always_inline)) void store(float* p, v8 v) { std::memcpy(p, &v, sizeof v); }
inline __attribute__((always_inline)) v8 reversed(v8 v) {
    return __builtin_shuffle(v, v8i{7, 6, 5, 4, 3, 2, 1, 0});
}

// Rows r[0..7] become columns.
inline __attribute__((always_inline)) void transpose8(v8* r) {
    const v8 t0 = __builtin_shuffle(r[0], r[1], v8i{0, 8, 1, 9, 4, 12, 5, 13});
    const v8 t1 = __builtin_shuffle(r[0], r[1], v8i{2, 10, 3, 11, 6, 14, 7, 15});
    const v8 t2 = __builtin_shuffle(r[2], r[3], v8i{0, 8, 1, 9, 4, 12, 5, 13});
    const v8 t3 = __builtin_shuffle(r[2], r[3], v8i{2, 10, 3, 11, 6, 14, 7, 15});
    const v8 t4 = __builtin_shuffle(r[4], r[5], v8i{0, 8, 1, 9, 4, 12, 5, 13});
    const v8 t5 = __builtin_shuffle(r[4], r[5], v8i{2, 10, 3, 11, 6, 14, 7, 15});
    const v8 t6 = __builtin_shuffle(r[6], r[7], v8i{0, 8, 1, 9, 4, 12, 5, 13});
    const v8 t7 = __builtin_shuffle(r[6], r[7], v8i{2, 10, 3, 11, 6, 14, 7, 15});
    const v8i lo = {0, 1, 8, 9, 4, 5, 12, 13};
    const v8i hi = {2, 3, 10, 11, 6, 7, 14, 15};
    const v8 u0 = __builtin_shuffle(t0, t2, lo), u1 = __builtin_shuffle(t0, t2, hi);
    const v8 u2 = __builtin_shuffle(t1, t3, lo), u3 = __builtin_shuffle(t1, t3, hi);
    const v8 u4 = __builtin_shuffle(t4, t6, lo), u5 = __builtin_shuffle(t4, t6, hi);
    const v8 u6 = __builtin_shuffle(t5, t7, lo), u7 = __builtin_shuffle(t5, t7, hi);
    const v8i first = {0, 1, 2, 3, 8, 9, 10, 11};
    const v8i second = {4, 5, 6, 7, 12, 13, 14, 15};
    r[0] = __builtin_shuffle(u0, u4, first);
    r[1] = __builtin_shuffle(u1, u5, first);
    r[2] = __builtin_shuffle(u2, u6, first);
    r[3] = __builtin_shuffle(u3, u7, first);
    r[4] = __builtin_shuffle(u0, u4, second);
    r[5] = __builtin_shuffle(u1, u5, second);
    r[6] = __builtin_shuffle(u2, u6, second);
    r[7] = __builtin_shuffle(u3, u7, second);
}

// One radix-2 stage of length Len on 32 vectors whose lanes are independent
// blocks. tw holds cos then sin of 2 pi k / Len for k = 0..Len/4-1.
template <unsigned Len>
inline __attribute__((always_inline)) void verticalStage(v8* t, const float* tw) {
    constexpr unsigned half = Len / 2, q = Len / 4;
    for (unsigned base = 0; base < 32; base += Len) {
        v8* e = t + base;
        v8* o = e + half;
        {
            const v8 a = e[0], b = o[0];
            e[0] = a + b;
            o[0] = a - b;
        }
        if constexpr (q >= 1) {
            const v8 a = e[q], b = o[q];
            e[q] = a + b;
            o[q] = a - b;
        }
        for (unsigned k = 1; k < q; ++k) {
            const unsigned j = half - k;
            const float c = tw[k], s = tw[q + k];
            const v8 ok = o[k], oj = o[j];
            const v8 t1 = c * ok + s * oj;
            const v8 t2 = s * ok - c * oj;
            const v8 ek = e[k], ej = e[j];
            e[k] = ek + t1;
            o[k] = ek - t1;
            e[j] = ej + t2;
            o[j] = ej - t2;
        }
    }
}

// Twiddles of pass 1: for Len = 8, 16, 32 the cos and sin rows of Len/4 entries.
constexpr unsigned kFirstPassTwiddles = 2 * (2 + 4 + 8);

template <unsigned N>
inline __attribute__((always_inline)) void firstPass(float* x, const float* tw) {
    static_assert(N % 256 == 0);
    for (unsigned group = 0; group < N; group += 256) {
        float* g = x + group;
        v8 t[32];
        // Tile (b, c) holds elements 8c..8c+7 of blocks b..b+7; after the transpose
        // t[8c + i] holds element 8c + i of the eight blocks.
        for (unsigned c = 0; c < 4; ++c) {
            v8* tile = t + 8 * c;
            for (unsigned b = 0; b < 8; ++b) tile[b] = load(g + 32 * b + 8 * c);
            transpose8(tile);
        }
        for (unsigned i = 0; i < 32; i += 2) {
            const v8 a = t[i], b = t[i + 1];
            t[i] = a + b;
            t[i + 1] = a - b;
        }
        verticalStage<4>(t, nullptr);
        verticalStage<8>(t, tw);
        verticalStage<16>(t, tw + 4);
        verticalStage<32>(t, tw + 12);
        for (unsigned c = 0; c < 4; ++c) {
            v8* tile = t + 8 * c;
            transpose8(tile);
            for (unsigned b = 0; b < 8; ++b) store(g + 32 * b + 8 * c, tile[b]);
        }
    }
}

struct Butterflies {
    v8 ek, ok, ej, oj;
};

// Eight k = k0..k0+7 against j = half-k0-7..half-k0, loaded and combined; the
// j side is kept in memory order (reversed against k).
inline __attribute__((always_inline)) Butterflies combine(const float* e, const float* o, const float* c,
                                                          const float* s, unsigned half, unsigned k0) {
    const unsigned j0 = half - k0 - 7;
    const v8 ok = load(o + k0);
    const v8 ojr = reversed(load(o + j0));
    const v8 cv = load(c + k0), sv = load(s + k0);
    const v8 t1 = cv * ok + sv * ojr;
    const v8 t2 = reversed(sv * ok - cv * ojr);
    const v8 ek = load(e + k0), ej = load(e + j0);
    return {ek + t1, ek - t1, ej + t2, ej - t2};
}

inline __attribute__((always_inline)) void put(float* e, float* o, unsigned half, unsigned k0, const Butterflies& r) {
    const unsigned j0 = half - k0 - 7;
    store(e + k0, r.ek);
    store(o + k0, r.ok);
    store(e + j0, r.ej);
    store(o + j0, r.oj);
}

// One stage of length len >= 64 over the whole buffer.
inline __attribute__((always_inline)) void horizontalStage(float* x, unsigned n, unsigned len, const float* c,
                                                           const float* s) {
    const unsigned half = len / 2, q = len / 4;
    for (unsigned base = 0; base < n; base += len) {
        float* e = x + base;
        float* o = e + half;
        {
            const float a = e[0], b = o[0];
            e[0] = a + b;
            o[0] = a - b;
        }
        {
            const float a = e[q], b = o[q];
            e[q] = a + b;
            o[q] = a - b;
        }
        // k runs over 1..q-1 (q - 1 = 8m + 7 values): groups start at 1, 9, ...
        // and the last group starts at q - 8, one lane into the one before it.
        // Those two are loaded before either is stored, so the shared lane is
        // computed twice from the same inputs and written twice with one value.
        unsigned k0 = 1;
        for (; k0 + 16 < q; k0 += 8) put(e, o, half, k0, combine(e, o, c, s, half, k0));
        const Butterflies a = combine(e, o, c, s, half, k0);
        const Butterflies b = combine(e, o, c, s, half, q - 8);
        put(e, o, half, k0, a);
        put(e, o, half, q - 8, b);
    }
}

// Stages 2m and 4m in one pass over blocks of 4m holding the m-point
// transforms A, B, C, D. For k in 1..m/2-1 the eight values at k and m - k of
// A..D feed exactly the outputs at k, m-k, m+k, 2m-k, 2m+k, 3m-k, 3m+k, 4m-k
// of both stages (stage 4m pairs k with 2m - k and m - k with m + k, and its
// twiddle at m - k is the one at k with cos and sin swapped). Values at m - k
// style positions are kept lane-reversed so that lane i always means k0 + i.
struct Quad {
    v8 k, mk, mpk, twoMk, twoMpk, threeMk, threeMpk, fourMk;
};

inline __attribute__((always_inline)) Quad radix4Group(const float* b, unsigned m, const float* c1, const float* s1,
                                                       const float* c2, const float* s2, unsigned k0) {
    const unsigned r = m - k0 - 7; // start of the reversed run m-k0-7 .. m-k0
    const v8 ak = load(b + k0), amk = reversed(load(b + r));
    const v8 bk = load(b + m + k0), bmk = reversed(load(b + m + r));
    const v8 ck = load(b + 2 * m + k0), cmk = reversed(load(b + 2 * m + r));
    const v8 dk = load(b + 3 * m + k0), dmk = reversed(load(b + 3 * m + r));
    const v8 cv1 = load(c1 + k0), sv1 = load(s1 + k0);
    const v8 cv2 = load(c2 + k0), sv2 = load(s2 + k0);

    const v8 tb1 = cv1 * bk + sv1 * bmk, tb2 = sv1 * bk - cv1 * bmk;
    const v8 pk = ak + tb1, pmpk = ak - tb1, pmk = amk + tb2, p2mk = amk - tb2;
    const v8 td1 = cv1 * dk + sv1 * dmk, td2 = sv1 * dk - cv1 * dmk;
    const v8 qk = ck + td1, qmpk = ck - td1, qmk = cmk + td2, q2mk = cmk - td2;

    const v8 u1 = cv2 * qk + sv2 * q2mk, u2 = sv2 * qk - cv2 * q2mk;
    const v8 w1 = sv2 * qmk + cv2 * qmpk, w2 = cv2 * qmk - sv2 * qmpk;
    return {pk + u1, pmk + w1, pmpk + w2, p2mk + u2, pk - u1, pmk - w1, pmpk - w2, p2mk - u2};
}

inline __attribute__((always_inline)) void putQuad(float* b, unsigned m, unsigned k0, const Quad& q) {
    const unsigned r = m - k0 - 7;
    store(b + k0, q.k);
    store(b + m + k0, q.mpk);
    store(b + 2 * m + k0, q.twoMpk);
    store(b + 3 * m + k0, q.threeMpk);
    store(b + r, reversed(q.mk));
    store(b + m + r, reversed(q.twoMk));
    store(b + 2 * m + r, reversed(q.threeMk));
    store(b + 3 * m + r, reversed(q.fourMk));
}

// m >= 32. c1/s1: twiddles of stage 2m; c2/s2: of stage 4m.
inline __attribute__((always_inline)) void radix4Stage(float* x, unsigned n, unsigned m, const float* c1,
                                                       const float* s1, const float* c2, const float* s2) {
    const unsigned half = m / 2;
    constexpr float h = 0.70710678118654752f;
    for (unsigned base = 0; base < n; base += 4 * m) {
        float* b = x + base;
        { // k = 0: butterflies without twiddles in both stages
            const float a = b[0], bb = b[m], c = b[2 * m], d = b[3 * m];
            const float p0 = a + bb, pm = a - bb, q0 = c + d, qm = c - d;
            b[0] = p0 + q0;
            b[2 * m] = p0 - q0;
            b[m] = pm + qm;
            b[3 * m] = pm - qm;
        }
        { // k = m/2: plain in stage 2m, twiddle 45 degrees in stage 4m
            const float a = b[half], bb = b[m + half], c = b[2 * m + half], d = b[3 * m + half];
            const float p = a + bb, p3 = a - bb, q = c + d, q3 = c - d;
            const float sum = h * (q + q3), diff = h * (q - q3);
            b[half] = p + sum;
            b[2 * m + half] = p - sum;
            b[m + half] = p3 + diff;
            b[3 * m + half] = p3 - diff;
        }
        // k = 1..m/2-1 in groups of eight; the last group overlaps the one
        // before by one lane and both are loaded before either is stored.
        unsigned k0 = 1;
        for (; k0 + 16 < half; k0 += 8) putQuad(b, m, k0, radix4Group(b, m, c1, s1, c2, s2, k0));
        const Quad a = radix4Group(b, m, c1, s1, c2, s2, k0);
        const Quad last = radix4Group(b, m, c1, s1, c2, s2, half - 8);
        putQuad(b, m, k0, a);
        putQuad(b, m, half - 8, last);
    }
}

template <unsigned Log2N>
void hartley(float* x, const float* tw) {
    constexpr unsigned N = 1u << Log2N;
    firstPass<N>(x, tw);
    const float* t = tw + kFirstPassTwiddles;
    unsigned len = 64;
    for (; 2 * len <= N; len *= 4) { // stages len and 2 len together
        const unsigned m = len / 2;
        radix4Stage(x, N, m, t, t + m / 2, t + m, t + 2 * m);
        t += 3 * m;
    }
    if (len <= N) horizontalStage(x, N, len, t, t + len / 4);
}

} // namespace headset::dsp::HARTLEY_KERNEL_NS
