// Holds the same size table as the AVX2 one, over the baseline copies, which HartleyTransform
// picks when AVX2 is disallowed or absent.
#define HARTLEY_KERNEL_NS baseline
#include "HartleyKernels.h"
#include "HartleyPlainKernel.h"
#include "HartleyKernelTable.h"

namespace headset::dsp {

HartleyKernelFn baselineHartleyKernel(uint32_t log2Size) {
    switch (log2Size) {
        case 2: return &baseline::plainHartley<2>;
        case 3: return &baseline::plainHartley<3>;
        case 4: return &baseline::plainHartley<4>;
        case 5: return &baseline::plainHartley<5>;
        case 6: return &baseline::plainHartley<6>;
        case 7: return &baseline::plainHartley<7>;
        // The vector kernel starts here because its first pass needs N to be a multiple of 256.
        case 8: return &baseline::hartley<8>;
        case 9: return &baseline::hartley<9>;
        case 10: return &baseline::hartley<10>;
        case 11: return &baseline::hartley<11>;
        case 12: return &baseline::hartley<12>;
        case 13: return &baseline::hartley<13>;
        default: return nullptr;
    }
}

} // namespace headset::dsp
