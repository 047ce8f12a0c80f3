#pragma once
// Size-specific transform routines, one set per instruction set.
#include <cstdint>

namespace headset::dsp {

using HartleyKernelFn = void (*)(float* data, const float* twiddles);

// nullptr for an unsupported size.
HartleyKernelFn baselineHartleyKernel(uint32_t log2Size);
HartleyKernelFn avx2HartleyKernel(uint32_t log2Size); // only where the processor has AVX2 and FMA

} // namespace headset::dsp
