#pragma once
// Asymmetric analysis/synthesis window pair. The analysis window rises slowly
// over W - H samples and falls over the last H as the tail of a square-root
// Hann; the synthesis window covers only the last 2H samples and is a Hann of
// length 2H divided by the analysis window there. Their product is a Hann over
// the last 2H samples, which overlap-adds to a constant at hop H, while only
// 2H samples of look-ahead are needed: the output lags the input by 2H, not W.
#include <cstdint>
#include <vector>

namespace headset::upmix {

class UpmixWindows {
public:
    // Allocates. The analysis window carries the 0.5 / N of the inverse
    // transform and of the doubled spectra, so no other scaling is needed.
    void prepare(uint32_t analysisLength, uint32_t hop, uint32_t transformSize);

    const float* analysis() const { return analysis_.data(); }   // W values
    const float* synthesis() const { return synthesis_.data(); } // 2H values

private:
    std::vector<float> analysis_;
    std::vector<float> synthesis_;
};

} // namespace headset::upmix
