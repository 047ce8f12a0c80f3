#include "surround/SurroundFoldDown.h"

namespace headset::surround {

// Speakers: front left, front right, centre, low frequency, rear left, rear
// right, side left, side right.
const float SurroundFoldDown::kWeights[2][kSpeakerChannels] = {
    {0.388631f, 0.0f, 0.274804f, 0.274804f, 0.336565f, 0.194316f, 0.336565f, 0.194316f},
    {0.0f, 0.388631f, 0.274804f, 0.274804f, 0.194316f, 0.336565f, 0.194316f, 0.336565f},
};

void SurroundFoldDown::apply(const float* const* speakers, float* left, float* right, int numSamples) {
    for (int i = 0; i < numSamples; ++i) {
        float l = 0.0f, r = 0.0f;
        for (int c = 0; c < kSpeakerChannels; ++c) {
            const float v = speakers[c][i] * surroundChannelGains[c].load(std::memory_order_relaxed);
            l += kWeights[0][c] * v;
            r += kWeights[1][c] * v;
        }
        const float out = surroundOutputGain.load(std::memory_order_relaxed);
        left[i] = l * out;
        right[i] = r * out;
    }
}

} // namespace headset::surround
