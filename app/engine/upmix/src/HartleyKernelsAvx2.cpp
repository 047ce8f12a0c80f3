// Instantiates the Hartley transform templates from the shared header under the avx2 namespace and
// returns the one matching a size.
#define HARTLEY_KERNEL_NS avx2
#include "HartleyKernels.h"
#include "HartleyKernelTable.h"

namespace upmix {

HartleyKernelFn avx2HartleyKernel(uint32_t log2Size) {
    switch (log2Size) {
    case 9: return &avx2::hartley<9>;
    case 10: return &avx2::hartley<10>;
    case 11: return &avx2::hartley<11>;
    case 12: return &avx2::hartley<12>;
    case 13: return &avx2::hartley<13>;
    // Only sizes 2^9 to 2^13 have a kernel; any other log2Size gives nullptr.
    default: return nullptr;
    }
}

} // namespace upmix
