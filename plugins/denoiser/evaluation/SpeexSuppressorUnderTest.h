#pragma once

#include "SuppressorUnderTest.h"

namespace headset::denoiser::evaluation {

// libspeexdsp's preprocessor with only its noise suppressor on, 10 ms frames of
// 16-bit samples; its filter-bank delay is measured once and removed.
class SpeexSuppressorUnderTest : public SuppressorUnderTest {
public:
    SpeexSuppressorUnderTest(std::string label, int sampleRate, int suppressionDb);
    std::string name() const override { return label_; }
    std::vector<float> process(const std::vector<float>& input) override;

private:
    std::vector<float> processRaw(const std::vector<float>& input) const;

    std::string label_;
    int sampleRate_;
    int suppressionDb_;
    int delay_ = -1;
};

} // namespace headset::denoiser::evaluation
