// How a closed gate opens on a voiced frame: a fan's blade tone swelling past
// the noise estimate for one frame makes a comb that only just counts and must
// not open it, while the first vowel frame after a quiet consonant must not be
// held back a frame.
#include "SpeechActivityGate.h"

#include <gtest/gtest.h>

namespace headset::denoiser {
namespace {

constexpr double kHopSeconds = 0.004;

struct OpeningCase {
    const char* name;
    float frameBeforeSnr; // power over the noise of the unvoiced frame before
    Voicing voicing;      // of the frame after it, 6 dB over the noise
    bool opens;
};

constexpr OpeningCase kOpeningCases[] = {
    {"weak comb after a frame at the noise (a one-frame swell)", 1.0f, Voicing::weak, false},
    {"clear comb after a frame at the noise (a vowel after a weak consonant)", 1.0f, Voicing::clear, true},
    {"weak comb after a frame already above the noise", 2.5f, Voicing::weak, true},
    {"no comb", 2.5f, Voicing::none, false},
};

TEST(SpeechActivityGate, AClosedGateOpensOnAVoicedFrameThatLastsOrIsClear) {
    for (const OpeningCase& c : kOpeningCases) {
        SCOPED_TRACE(c.name);
        SpeechActivityGate gate;
        gate.prepare(kHopSeconds);
        for (int frame = 0; frame < 100; ++frame)
            gate.update(Voicing::none, 1.0f, 0.0f, {}, false);
        ASSERT_EQ(gate.update(Voicing::none, c.frameBeforeSnr, 0.0f, {}, false), 0.0f);
        const float open = gate.update(c.voicing, 4.0f, 1.0f, {}, false);
        EXPECT_EQ(open, c.opens ? 1.0f : 0.0f);
    }
}

} // namespace
} // namespace headset::denoiser
