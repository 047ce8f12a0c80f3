#include "SpeechActivityGate.h"

#include <algorithm>
#include <cmath>

namespace headset::denoiser {

namespace {
constexpr double kHangoverSeconds = 0.5;
constexpr double kReleaseSeconds = 0.03;
constexpr double kTalkerFallDbPerSecond = 1.0;
// A voiced frame counts as the talker's when its voice-band power is at
// least this far above the noise estimate ...
constexpr float kVoicedOverNoise = 2.0f;  // 3 dB
// ... and no further below the talker's recent voiced level.
constexpr float kBelowTalker = 0.063f;  // -12 dB
}  // namespace

void SpeechActivityGate::prepare(double hopSeconds)
{
    hangoverFrames_ = static_cast<int>(std::lround(kHangoverSeconds / hopSeconds));
    releaseFactor_ = static_cast<float>(std::exp(-hopSeconds / kReleaseSeconds));
    talkerDecay_ = static_cast<float>(std::pow(10.0, -kTalkerFallDbPerSecond * hopSeconds / 10.0));
    reset();
}

void SpeechActivityGate::reset()
{
    holdFrames_ = 0;
    talkerLevel_ = 0.0f;
    openness_ = 0.0f;
}

float SpeechActivityGate::update(bool voiced, float frameSnr, float frameEnergy)
{
    talkerLevel_ *= talkerDecay_;
    if (voiced && frameSnr > kVoicedOverNoise && frameEnergy >= kBelowTalker * talkerLevel_) {
        talkerLevel_ = std::max(talkerLevel_, frameEnergy);
        holdFrames_ = hangoverFrames_;
    }
    if (holdFrames_ > 0) {
        --holdFrames_;
        openness_ = 1.0f;
    } else {
        openness_ *= releaseFactor_;
    }
    return openness_;
}

}  // namespace headset::denoiser
