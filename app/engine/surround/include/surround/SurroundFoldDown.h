#pragma once
// Folds the eight speaker channels back to stereo for headphones. Each
// output takes its own front speaker at 0.388631, centre and low frequency at
// 0.274804, its own side and rear at 0.336565 and the opposite side and rear
// at 0.194316: seven weights adding up to 2.0 per output.
#include "surround/SurroundGainState.h"

namespace headset::surround {

class SurroundFoldDown {
public:
    // weights[output][speaker]; output 0 left, 1 right.
    static const float kWeights[2][kSpeakerChannels];

    // left[i], right[i] = weighted sum of speakers[c][i] x surroundChannelGains[c],
    // times surroundOutputGain; the gains are read once per sample.
    static void apply(const float* const* speakers, float* left, float* right, int numSamples);
};

} // namespace headset::surround
