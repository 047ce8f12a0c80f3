#pragma once
// Fast Hartley transform of one power-of-two size (4..8192), in place, on
// input stored in bit-reversed order; the result is in natural order and
// unnormalised: H[k] = sum_n x[n] (cos + sin)(2 pi n k / N). Applying it twice
// gives N times the input (in bit-reversed order if the output is re-permuted).
//
// The one transform of the product: the upmix engine's analysis and synthesis
// (2048 points at 48 kHz) and the de-noiser's filter bank (128..4096 points)
// both run on it. Sizes from 256 up have vector kernels; smaller ones a plain
// butterfly loop.
//
// Callers write their samples straight to bitReversal()[i] instead of i, so the
// permutation costs nothing extra. prepare() allocates; transform() does not.
#include <cstdint>
#include <vector>

namespace headset::dsp {

class HartleyTransform {
public:
    static constexpr uint32_t kMinLog2Size = 2;
    static constexpr uint32_t kMaxLog2Size = 13;

    // Throws std::invalid_argument for sizes outside 2^2..2^13. The AVX2
    // routines are used where the processor has them, unless allowAvx2 is false.
    void prepare(uint32_t log2Size, bool allowAvx2 = true);

    uint32_t size() const { return size_; }
    // Position of natural index i in the bit-reversed input order.
    const uint32_t* bitReversal() const { return bitReversal_.data(); }
    // sin(2 pi i / N) for i in 0..N/2-1.
    const float* sineTable() const { return sine_.data(); }

    void transform(float* data) const { kernel_(data, twiddles_.data()); }

    // True when the AVX2/FMA kernels were chosen for this processor.
    bool usesAvx2() const { return usesAvx2_; }

private:
    using Kernel = void (*)(float*, const float*);

    uint32_t size_ = 0;
    bool usesAvx2_ = false;
    Kernel kernel_ = nullptr;
    std::vector<uint32_t> bitReversal_;
    std::vector<float> sine_;
    std::vector<float> twiddles_; // per stage: cos row, then sin row
};

} // namespace headset::dsp
