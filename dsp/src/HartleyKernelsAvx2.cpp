// Instantiates the shared kernels in the avx2 namespace and maps each log2 size to its routine:
// the plain butterfly loop below 256 points, the vector kernel from 256 up.
#define HARTLEY_KERNEL_NS avx2
#include "HartleyKernels.h"
#include "HartleyPlainKernel.h"
#include "HartleyKernelTable.h"

namespace headset::dsp {

HartleyKernelFn avx2HartleyKernel(uint32_t log2Size) {
    switch (log2Size) {
        case 2: return &avx2::plainHartley<2>;
        case 3: return &avx2::plainHartley<3>;
        case 4: return &avx2::plainHartley<4>;
        case 5: return &avx2::plainHartley<5>;
        case 6: return &avx2::plainHartley<6>;
        case 7: return &avx2::plainHartley<7>;
        case 8: return &avx2::hartley<8>;
        case 9: return &avx2::hartley<9>;
        case 10: return &avx2::hartley<10>;
        case 11: return &avx2::hartley<11>;
        case 12: return &avx2::hartley<12>;
        case 13: return &avx2::hartley<13>;
        // Sizes outside 2..13 get nullptr.
        default: return nullptr;
    }
}

} // namespace headset::dsp
