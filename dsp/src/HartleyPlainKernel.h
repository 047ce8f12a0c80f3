#pragma once
// The same decimation-in-time Hartley transform as HartleyKernels.h, one
// butterfly at a time, for the sizes below the vector kernels' 256 (the
// de-noiser's frames at 8 and 16 kHz). It reads the same twiddle layout:
// for every stage from 8 on, the cos row and then the sin row of len/4 values.
#include <cstdint>
#include <initializer_list>

#ifndef HARTLEY_KERNEL_NS
#error "define HARTLEY_KERNEL_NS before including HartleyPlainKernel.h"
#endif

namespace headset::dsp::HARTLEY_KERNEL_NS {

inline void plainHartley(float* x, unsigned n, const float* tw) {
    for (unsigned i = 0; i + 1 < n; i += 2) {
        const float a = x[i], b = x[i + 1];
        x[i] = a + b;
        x[i + 1] = a - b;
    }
    for (unsigned len = 4; len <= n; len *= 2) {
        const unsigned half = len / 2, q = len / 4;
        const float* c = tw;
        const float* s = tw + q;
        for (unsigned base = 0; base < n; base += len) {
            float* e = x + base;
            float* o = e + half;
            // k = 0 and k = len/4 need no twiddle (cos, sin = 1, 0 and 0, 1).
            for (const unsigned k : {0u, q}) {
                const float a = e[k], b = o[k];
                e[k] = a + b;
                o[k] = a - b;
            }
            for (unsigned k = 1; k < q; ++k) {
                const unsigned j = half - k;
                const float t1 = c[k] * o[k] + s[k] * o[j];
                const float t2 = s[k] * o[k] - c[k] * o[j];
                const float ek = e[k], ej = e[j];
                e[k] = ek + t1;
                o[k] = ek - t1;
                e[j] = ej + t2;
                o[j] = ej - t2;
            }
        }
        if (len >= 8) tw += 2 * q;
    }
}

template <unsigned Log2N>
void plainHartley(float* x, const float* tw) {
    plainHartley(x, 1u << Log2N, tw);
}

} // namespace headset::dsp::HARTLEY_KERNEL_NS
