// The de-noiser runs on the audio thread: after prepare() its processing
// allocates nothing, whatever the signal makes its detectors do (speech
// onsets, clicks, steady noise, the gate opening and closing).
#include "AllocationCounter.h"
#include "DenoiserTestSignals.h"
#include "SpeechDenoiser.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace headset::denoiser {
namespace {

using namespace testing;

// With and without the learned band gain model.
class DenoiserAllocation : public ::testing::TestWithParam<bool> {};

TEST_P(DenoiserAllocation, ProcessingAllocatesNothingAfterPrepare) {
    constexpr double kRate = 48000.0;
    const size_t second = 48000;
    auto input = sum(whiteNoise(4 * second, 0.003f), continuousSpeech(4 * second, kRate, 0.05f));
    for (size_t n = 2 * second; n < 2 * second + 200; ++n)
        input[n] += (n % 2 == 0 ? 0.5f : -0.5f); // a click
    for (size_t n = 3 * second; n < 4 * second; ++n)
        input[n] = 0.0f; // silence after the talk

    SpeechDenoiser d;
    ASSERT_TRUE(d.prepare(kRate));
    d.parameters().set(kThreshold, 0.8f);
    d.parameters().set(kStrength, 0.8f);
    d.parameters().setLearnedGains(GetParam());
    testsupport::AllocationCounter::reset();
    testsupport::AllocationCounter::countThisThread(true);
    for (size_t start = 0; start < input.size(); start += 480) {
        float* channel = input.data() + start;
        d.process(&channel, 1, static_cast<int>(std::min<size_t>(480, input.size() - start)));
    }
    testsupport::AllocationCounter::countThisThread(false);
    EXPECT_EQ(testsupport::AllocationCounter::counted(), 0);
}

INSTANTIATE_TEST_SUITE_P(LearnedGains, DenoiserAllocation, ::testing::Bool());

} // namespace
} // namespace headset::denoiser
