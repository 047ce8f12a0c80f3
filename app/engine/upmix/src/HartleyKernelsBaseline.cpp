// Instantiates the Hartley transform templates from the shared header under the baseline namespace
// and returns the one matching a size.
#define HARTLEY_KERNEL_NS baseline
#include "HartleyKernels.h"
#include "HartleyKernelTable.h"

namespace upmix {

HartleyKernelFn baselineHartleyKernel(uint32_t log2Size) {
    switch (log2Size) {
    case 9: return &baseline::hartley<9>;
    case 10: return &baseline::hartley<10>;
    case 11: return &baseline::hartley<11>;
    case 12: return &baseline::hartley<12>;
    case 13: return &baseline::hartley<13>;
    // Only sizes 2^9 to 2^13 have a kernel; any other log2Size gives nullptr, so callers must
    // check.
    default: return nullptr;
    }
}

} // namespace upmix
