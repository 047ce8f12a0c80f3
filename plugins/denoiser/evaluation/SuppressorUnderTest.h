#pragma once

#include <string>
#include <vector>

namespace headset::denoiser::evaluation {

// A noise suppressor run offline on a whole signal, starting from a fresh state
// on every call (the phase-inversion measurement runs each signal twice).
class SuppressorUnderTest {
public:
    virtual ~SuppressorUnderTest() = default;
    virtual std::string name() const = 0;
    virtual std::vector<float> process(const std::vector<float>& input) = 0;
};

} // namespace headset::denoiser::evaluation
