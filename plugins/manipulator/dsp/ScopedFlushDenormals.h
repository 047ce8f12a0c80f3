#pragma once

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace headset::manipulator {

// Sets flush-to-zero and denormals-are-zero for the current thread while it
// lives, so that decaying recursive filters (reverb, echo, biquads) never fall
// into the slow denormal range; the previous mode is restored on exit.
class ScopedFlushDenormals {
public:
    ScopedFlushDenormals() {
#if defined(__SSE__) || defined(_M_X64)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040u); // FTZ (bit 15) | DAZ (bit 6)
#endif
    }
    ~ScopedFlushDenormals() {
#if defined(__SSE__) || defined(_M_X64)
        _mm_setcsr(saved_);
#endif
    }
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    unsigned int saved_ = 0;
};

} // namespace headset::manipulator
