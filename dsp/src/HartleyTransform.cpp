/*
 * prepare() checks the size and fills the bit-reversal, sine and per-stage twiddle tables. It then
 * picks the kernel, so transform() is one indirect call with no set-up.
 */
#include "dsp/HartleyTransform.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "dsp/CpuFeatures.h"
#include "HartleyKernelTable.h"

namespace headset::dsp {

namespace {

void appendStageTwiddles(std::vector<float>& out, uint32_t len) {
    const uint32_t q = len / 4;
    // Only k = 0..len/4-1 is stored; e.g. len = 8 gives cos and sin of 0 and pi/4.
    const double step = 2.0 * M_PI / len;
    for (uint32_t k = 0; k < q; ++k) out.push_back(static_cast<float>(std::cos(step * k)));
    for (uint32_t k = 0; k < q; ++k) out.push_back(static_cast<float>(std::sin(step * k)));
}

} // namespace

void HartleyTransform::prepare(uint32_t log2Size, bool allowAvx2) {
    if (log2Size < kMinLog2Size || log2Size > kMaxLog2Size) {
        throw std::invalid_argument("Hartley transform: size 2^" + std::to_string(log2Size) +
                                    " is not supported (2^" + std::to_string(kMinLog2Size) +
                                    "..2^" + std::to_string(kMaxLog2Size) + ")");
    }
    size_ = 1u << log2Size;

    bitReversal_.assign(size_, 0);
    for (uint32_t i = 0; i < size_; ++i) {
        uint32_t r = 0;
        // Bit b moves to bit log2Size-1-b; for N = 8, i = 1 (001) becomes 4 (100).
        for (uint32_t b = 0; b < log2Size; ++b) r |= ((i >> b) & 1u) << (log2Size - 1 - b);
        bitReversal_[i] = r;
    }

    sine_.assign(size_ / 2, 0.0f);
    for (uint32_t i = 0; i < size_ / 2; ++i) sine_[i] = static_cast<float>(std::sin(2.0 * M_PI * i / size_));

    // Every stage from 8 to N (the vector kernels run 8, 16 and 32 in their first pass).
    twiddles_.clear();
    for (uint32_t len = 8; len <= size_; len <<= 1) appendStageTwiddles(twiddles_, len);

    usesAvx2_ = allowAvx2 && processorHasAvx2AndFma();
    // Never null here, since the check above admits only the table's sizes 2..13.
    kernel_ = usesAvx2_ ? avx2HartleyKernel(log2Size) : baselineHartleyKernel(log2Size);
}

} // namespace headset::dsp
