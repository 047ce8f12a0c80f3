/*
 * Tests SurroundFoldDown::apply, which folds the speaker channels into left and right outputs. It
 * drives one speaker at a time and reads the last of four output samples. The fixture resets the
 * shared global gains before and after each test, since tests write surroundOutputGain and
 * surroundChannelGains.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "surround/SurroundFoldDown.h"
#include "surround/SurroundGainState.h"

using namespace headset::surround;

namespace {

struct FoldDownFixture : ::testing::Test {
    void SetUp() override { resetSurroundGains(); }
    void TearDown() override { resetSurroundGains(); }

    // One speaker channel carries `value` on every sample, the others are silent.
    std::array<float, 2> foldOne(int speaker, float value) {
        std::array<std::vector<float>, kSpeakerChannels> channels;
        const float* ptrs[kSpeakerChannels];
        for (int c = 0; c < kSpeakerChannels; ++c) {
            channels[c].assign(4, c == speaker ? value : 0.0f);
            ptrs[c] = channels[c].data();
        }
        // The -9 prefill makes an output sample the fold-down never wrote stand out.
        std::vector<float> left(4, -9.0f), right(4, -9.0f);
        SurroundFoldDown::apply(ptrs, left.data(), right.data(), 4);
        // Every input sample is the same, so the last output sample stands for the whole block.
        return {left[3], right[3]};
    }
};

TEST_F(FoldDownFixture, EachSpeakerReachesTheOutputsWithItsWeights) {
    // With output gain 1 and unit input, the expected values are the bare weights.
    surroundOutputGain = 1.0f;
    struct Case {
        int speaker;
        float left, right;
    };
    const Case cases[] = {
        {0, 0.388631f, 0.0f},
        {1, 0.0f, 0.388631f},
        {2, 0.274804f, 0.274804f},
        {3, 0.274804f, 0.274804f},
        {4, 0.336565f, 0.194316f},
        {5, 0.194316f, 0.336565f},
        {6, 0.336565f, 0.194316f},
        {7, 0.194316f, 0.336565f},
    };
    for (const Case& c : cases) {
        const auto out = foldOne(c.speaker, 1.0f);
        EXPECT_FLOAT_EQ(out[0], c.left) << "speaker " << c.speaker;
        EXPECT_FLOAT_EQ(out[1], c.right) << "speaker " << c.speaker;
    }
    for (int output = 0; output < 2; ++output) {
        float sum = 0.0f;
        for (float w : SurroundFoldDown::kWeights[output]) sum += w;
        // Each output's row of kWeights sums to 2.
        EXPECT_NEAR(sum, 2.0f, 1e-5f);
    }
}

TEST_F(FoldDownFixture, ChannelAndOutputGainsScale) {
    surroundOutputGain = 3.0f;
    surroundChannelGains[0] = 0.5f;
    const auto out = foldOne(0, 2.0f);
    // Weight × input × channel gain × output gain: 0.388631 × 2 × 0.5 × 3 ≈ 1.165893.
    EXPECT_FLOAT_EQ(out[0], 0.388631f * 2.0f * 0.5f * 3.0f);
    EXPECT_EQ(out[1], 0.0f);
}

} // namespace
