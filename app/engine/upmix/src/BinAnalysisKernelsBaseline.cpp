// Compiles the shared bin-analysis kernel header under the baseline namespace and hands out its
// scalar entry as a function pointer.
#define BIN_KERNEL_NS baseline
#include "BinAnalysisKernels.h"

namespace headset::upmix {

namespace baseline {
void analyseBinsEntry(const BinAnalysisJob& job) { analyseBinsScalar(job); }
} // namespace baseline

BinAnalysisKernel baselineBinAnalysisKernel() { return &baseline::analyseBinsEntry; }

} // namespace headset::upmix
