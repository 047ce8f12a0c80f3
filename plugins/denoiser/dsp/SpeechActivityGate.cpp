#include "SpeechActivityGate.h"

#include <algorithm>
#include <cmath>

namespace headset::denoiser {

namespace {
// After the last voiced frame the gate stays open for the short hangover,
// and as long as the frame stays clearly above the noise (the unvoiced end
// of a word), but no longer than the long one.
constexpr double kShortHangoverSeconds = 0.15;
constexpr double kHangoverSeconds = 0.5;
constexpr float kContinuingOverNoise = 3.0f;  // 4.8 dB
constexpr double kReleaseSeconds = 0.03;
constexpr double kTalkerFallDbPerSecond = 1.0;
// A voiced frame counts as the talker's when its voice-band power is at
// least this far above the noise estimate ...
constexpr float kVoicedOverNoise = 3.16f;  // 5 dB
// ... and no further below the talker's recent voiced level.
constexpr float kBelowTalker = 0.063f;  // -12 dB
}  // namespace

void SpeechActivityGate::prepare(double hopSeconds)
{
    hangoverFrames_ = static_cast<int>(std::lround(kHangoverSeconds / hopSeconds));
    shortHangoverFrames_ = static_cast<int>(std::lround(kShortHangoverSeconds / hopSeconds));
    releaseFactor_ = static_cast<float>(std::exp(-hopSeconds / kReleaseSeconds));
    talkerDecay_ = static_cast<float>(std::pow(10.0, -kTalkerFallDbPerSecond * hopSeconds / 10.0));
    reset();
}

void SpeechActivityGate::reset()
{
    holdFrames_ = 0;
    sinceVoiced_ = 0;
    talkerLevel_ = 0.0f;
    openness_ = 0.0f;
}

float SpeechActivityGate::update(bool voiced, float frameSnr, float frameEnergy, bool click)
{
    talkerLevel_ *= talkerDecay_;
    if (voiced && frameSnr > kVoicedOverNoise && frameEnergy >= kBelowTalker * talkerLevel_) {
        talkerLevel_ = std::max(talkerLevel_, frameEnergy);
        holdFrames_ = shortHangoverFrames_;
        sinceVoiced_ = 0;
    } else if (holdFrames_ > 0 && sinceVoiced_ < hangoverFrames_ && frameSnr > kContinuingOverNoise && !click) {
        holdFrames_ = shortHangoverFrames_;
    }
    sinceVoiced_ = std::min(sinceVoiced_ + 1, hangoverFrames_);
    if (holdFrames_ > 0) {
        --holdFrames_;
        openness_ = 1.0f;
    } else {
        openness_ *= releaseFactor_;
    }
    return openness_;
}

}  // namespace headset::denoiser
