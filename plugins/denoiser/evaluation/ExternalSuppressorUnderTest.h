#pragma once

#include "SuppressorUnderTest.h"

#include <string>

namespace headset::denoiser::evaluation {

// A suppressor in another program, run once per signal as
//   COMMAND INPUT OUTPUT
// where both files hold raw 32-bit float mono samples at the evaluation's
// rate (48 kHz). The program's own delay (in samples) is removed from its
// output. Used for the peers (RNNoise under node) and for an earlier build of
// ours; none of them is part of the product.
class ExternalSuppressorUnderTest : public SuppressorUnderTest {
public:
    ExternalSuppressorUnderTest(std::string label, std::string command, int delaySamples);
    std::string name() const override { return label_; }
    std::vector<float> process(const std::vector<float>& input) override;

private:
    std::string label_;
    std::string command_;
    int delay_;
};

} // namespace headset::denoiser::evaluation
