#pragma once
// Whether this processor can run the kernels compiled for AVX2 + FMA.

namespace headset::dsp {

inline bool processorHasAvx2AndFma() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

} // namespace headset::dsp
