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
constexpr float kContinuingOverNoise = 3.0f; // 4.8 dB
constexpr double kReleaseSeconds = 0.03;
constexpr double kTalkerFallDbPerSecond = 1.0;
// A voiced frame counts as the talker's when its voice-band power is at
// least this far above the noise estimate ...
constexpr float kVoicedOverNoise = 3.16f; // 5 dB
// ... and no further below the talker's recent voiced level.
constexpr float kBelowTalker = 0.063f; // -12 dB
// ... and, to open a closed gate, when the frame before was at least this far
// above the noise too.
constexpr float kRisingOverNoise = 2.0f; // 3 dB
// An onset (a band clearly above the noise) opens the gate on trust for up
// to this long before a voiced frame must have confirmed it: the s, f, t or k
// before a vowel, or a stretch of a word whose voicing the comb misses.
constexpr double kOnsetTrustSeconds = 0.3;
// After an onset that no voice confirmed, the next one counts only after
// this much quiet: a steady stream of sound that is not the talker (other
// voices) does not keep opening the gate.
constexpr double kQuietToRearmSeconds = 0.06;
// An onset is trusted only once it has lasted this long with the slope energy
// of its newest hop still within 5 dB of its largest: a click rings down by
// more than that within a few milliseconds, a fricative keeps building up.
constexpr double kOnsetConfirmSeconds = 0.008;
constexpr float kStillSounding = 0.3f;
constexpr float kImpulseJump = 16.0f;     // 12 dB from one hop to the one after next
constexpr double kImpulseSeconds = 0.036; // the analysis window and some ringing
// An onset after this much digital silence is trusted at once.
constexpr double kSilenceBeforeOnsetSeconds = 0.1;
} // namespace

void SpeechActivityGate::prepare(double hopSeconds) {
    hangoverFrames_ = static_cast<int>(std::lround(kHangoverSeconds / hopSeconds));
    shortHangoverFrames_ = static_cast<int>(std::lround(kShortHangoverSeconds / hopSeconds));
    onsetTrustFrames_ = static_cast<int>(std::lround(kOnsetTrustSeconds / hopSeconds));
    impulseFrames_ = static_cast<int>(std::lround(kImpulseSeconds / hopSeconds));
    onsetConfirmFrames_ = 1 + static_cast<int>(std::lround(kOnsetConfirmSeconds / hopSeconds));
    silenceFrames_ = static_cast<int>(std::lround(kSilenceBeforeOnsetSeconds / hopSeconds));
    quietToRearmFrames_ = std::max(1, static_cast<int>(std::lround(kQuietToRearmSeconds / hopSeconds)));
    releaseFactor_ = static_cast<float>(std::exp(-hopSeconds / kReleaseSeconds));
    talkerDecay_ = static_cast<float>(std::pow(10.0, -kTalkerFallDbPerSecond * hopSeconds / 10.0));
    reset();
}

void SpeechActivityGate::reset() {
    holdFrames_ = 0;
    sinceVoiced_ = 0;
    onsetFrames_ = 0;
    onsetDipped_ = false;
    onsetFromSilence_ = false;
    silentFrames_ = 0;
    previousAboveNoise_ = false;
    talkGoingOn_ = false;
    quietFrames_ = 0;
    onsetArmed_ = true;
    openOnTrust_ = false;
    onsetPeak_ = 0.0f;
    previousSlope_ = 0.0f;
    olderSlope_ = 0.0f;
    sinceImpulse_ = impulseFrames_;
    talkerLevel_ = 0.0f;
    openness_ = 0.0f;
}

float SpeechActivityGate::update(Voicing voicing, float frameSnr, float frameEnergy, Transients transients, bool onset) {
    const bool voiced = voicing != Voicing::none;
    const bool click = transients.click;
    // A sudden jump of the slope energy (a keystroke, a knock) does not keep
    // the gate open for as long as it can stay in the analysis window.
    const bool impulse = transients.slopeEnergy >= kImpulseJump * olderSlope_ ||
                         previousSlope_ >= kImpulseJump * olderSlope_;
    olderSlope_ = previousSlope_;
    previousSlope_ = transients.slopeEnergy;
    sinceImpulse_ = impulse ? 0 : std::min(sinceImpulse_ + 1, impulseFrames_);
    if (sinceImpulse_ >= impulseFrames_)
        talkGoingOn_ = frameSnr > kContinuingOverNoise;
    talkerLevel_ *= talkerDecay_;
    // A closed gate opens on a voiced frame when the frame before was also
    // clearly above the noise (a voice lasts, while a steady noise with a tone
    // of its own, a fan's blade pass, swells past the noise estimate for a
    // single frame now and then), or when the comb is clear: such a swell
    // only just makes a comb, while the first voiced frame of a word after a
    // weak consonant mostly makes a clear one and is not held back a frame.
    const bool aboveNoise = frameSnr > kRisingOverNoise;
    const bool talker = voiced && frameSnr > kVoicedOverNoise && frameEnergy >= kBelowTalker * talkerLevel_ &&
                        (previousAboveNoise_ || voicing == Voicing::clear || holdFrames_ > 0 || openOnTrust_);
    previousAboveNoise_ = aboveNoise;
    if (talker) {
        talkerLevel_ = std::max(talkerLevel_, frameEnergy);
        holdFrames_ = shortHangoverFrames_;
        sinceVoiced_ = 0;
    } else if (holdFrames_ > 0 && sinceVoiced_ < hangoverFrames_ && frameSnr > kContinuingOverNoise && !click &&
               sinceImpulse_ >= impulseFrames_) {
        holdFrames_ = shortHangoverFrames_;
    }
    sinceVoiced_ = std::min(sinceVoiced_ + 1, hangoverFrames_);

    // Onsets, while the gate is not held by the talker's voice. A click found
    // in the spectrum does not stop them: the slope energy tells a click from
    // a fricative below.
    const bool sounding = onset;
    quietFrames_ = sounding ? 0 : std::min(quietFrames_ + 1, quietToRearmFrames_);
    if (holdFrames_ > 0) {
        onsetFrames_ = 0;
        onsetArmed_ = true;
    } else if (sounding && onsetArmed_) {
        if (onsetFrames_ == 0) {
            onsetPeak_ = 0.0f;
            onsetFromSilence_ = silentFrames_ >= silenceFrames_;
        }
        onsetPeak_ = std::max(onsetPeak_, transients.slopeEnergy);
        ++onsetFrames_;
        if (onsetFrames_ > onsetTrustFrames_)
            onsetArmed_ = false; // no voice came: not the talker
        else if (!onsetFromSilence_ && onsetFrames_ == onsetConfirmFrames_ && transients.slopeEnergy < kStillSounding * onsetPeak_)
            onsetArmed_ = false; // died away at once: a keystroke or a button
        else if (!onsetFromSilence_ && onsetDipped_ && impulse && onsetFrames_ <= onsetConfirmFrames_ + 1 && transients.slopeEnergy < onsetPeak_)
            onsetArmed_ = false; // fell away and jumped again, weaker: a key's release after its press
        if (onsetFrames_ > 1 && transients.slopeEnergy < kStillSounding * onsetPeak_)
            onsetDipped_ = true;
    } else {
        onsetFrames_ = 0;
        if (quietFrames_ >= quietToRearmFrames_)
            onsetArmed_ = true;
    }
    if (onsetFrames_ == 0) {
        onsetDipped_ = false;
        onsetFromSilence_ = false;
    }
    silentFrames_ = transients.silent ? std::min(silentFrames_ + 1, silenceFrames_) : 0;
    const bool trusted = onsetArmed_ && onsetFrames_ > 0 && (onsetFromSilence_ || onsetFrames_ >= onsetConfirmFrames_);

    const bool held = holdFrames_ > 0;
    if (held) {
        // A keystroke that comes while the talk goes on (the frame before it
        // was still above the noise) does not cut the word: the hangover
        // waits while the jump is in the window. One after the word has
        // ended lets it run out as before.
        if (talker || sinceImpulse_ >= impulseFrames_ || !talkGoingOn_)
            --holdFrames_;
        openness_ = 1.0f;
    } else if (trusted) {
        openness_ = 1.0f;
    } else if (openOnTrust_) {
        // An onset that ended without a voice was not the talker: no release tail.
        openness_ = 0.0f;
    } else {
        openness_ *= releaseFactor_;
    }
    openOnTrust_ = !held && trusted;
    return openness_;
}

} // namespace headset::denoiser
