/*
 * Adapts the project's own de-noiser to the SuppressorUnderTest interface, keeping a label for
 * reports and the parameters applied before each run.
 */
#pragma once

#include "SuppressorUnderTest.h"

#include <vector>

namespace headset::denoiser::evaluation {

class OurDenoiserUnderTest : public SuppressorUnderTest {
public:
    // One parameter assignment, by index into the de-noiser's parameter set, applied in list
    // order.
    struct Setting {
        int index;
        float value; // normalised
    };

    // learned: with the learned band gain model switched on.
    OurDenoiserUnderTest(std::string label, double sampleRate, std::vector<Setting> settings, bool learned = false);
    std::string name() const override { return label_; }
    std::vector<float> process(const std::vector<float>& input) override;

private:
    std::string label_;
    double sampleRate_;
    std::vector<Setting> settings_;
    bool learned_;
};

} // namespace headset::denoiser::evaluation
