#pragma once

namespace headset::denoiser {

// What the transient detectors found in a frame.
struct Transients {
    bool click = false;       // a click is in the analysis window (ClickSuppressor)
    float slopeEnergy = 0.0f; // of the newest hop (SlopeEnergyMeter)
    bool silent = false;      // the newest hop is digital silence (below -110 dBFS)
};

// How clearly a frame is voiced: its harmonic comb found (HarmonicComb) and
// its power above the noise mostly below 1 kHz, or not.
enum class Voicing {
    none,
    weak,  // the comb only just stands out from the noise
    clear, // well above what a noise with a tone of its own reaches
};

// Whether the talker is speaking, per frame, as an openness from 0 (a pause)
// to 1 (talking), which takes the whole frame down to the pause floor in a
// pause.
//
// The per-bin gain rule alone lets through whatever does not look like the
// steady noise it has learnt: a keyboard click, a mouse button, the voices of
// other people in the room. What the talker's own voice has and those lack is
// voicing, close to the microphone: a harmonic comb that stands out from the
// bins between its harmonics (HarmonicComb), in a frame clearly above the
// noise estimate and not far below the talker's recent voiced level. Such a
// frame opens a closed gate when the frame before was already above the
// noise too, or when its comb is clear (a fan's blade tone swelling past the
// noise estimate for a single frame makes a comb that only just counts; the
// first voiced frame of a word after a weak consonant mostly a clear one).
// The gate stays open for 0.15 s after the last one,
// and for as long as the frame stays 5 dB above the noise (not counting
// clicks, nor the 36 ms after a sudden jump of the slope energy) up to 0.5 s
// after it, which covers the unvoiced sounds and short gaps inside and after
// words; then it closes over about 30 ms. A jump that comes while the talk
// goes on (a keystroke under a word) stops that clock for its 36 ms instead,
// so the word is not cut.
//
// An utterance may start with an unvoiced sound (s, f, t, k before the
// vowel), and the comb may miss the voicing of a weak stretch. So an onset,
// some band of the frame 4.8 dB above the noise and 6 dB more than the band
// that rose least (a noise that only gets louder does not change its shape),
// opens the gate on trust once it has lasted 8 ms with the slope energy of
// its newest hop within 5 dB of its largest: a click has rung down by then, a
// fricative has not. Nor is one trusted whose slope energy fell 5 dB under
// its peak and jumped again, weaker, by the hop after: a key's release close
// after its press (a louder jump may be a click early in a word). The trust
// lasts as long as the onset does, up to 0.3 s without a voiced frame; an
// onset that no voice confirmed closes the gate at once, and the next one
// counts only after 60 ms of quiet, so that other voices do not keep it open.
// An onset out of digital silence (0.1 s of it or more: a muted microphone, a
// host's stopped transport, a clean recording between sentences) has no noise
// to be mistaken for and is trusted at once, whatever its slope energy does:
// the first sound after nothing is the talker. Onsets too weak for that (a consonant under
// noise of about its own level) are still lost to the pause floor until the
// first voiced frame.
//
// The talker's level is the level of the loudest recent voiced frame, falling
// by 1 dB per second, so that a quieter utterance after a loud one still
// counts, while the babble of other talkers, which reaches a headset's
// microphone far weaker than its wearer's voice, does not.
class SpeechActivityGate {
public:
    void prepare(double hopSeconds);
    void reset();

    // voicing: whether the frame's harmonic comb was found (and its power
    // above the noise lies mostly below 1 kHz), and how clearly; frameSnr: the frame's power over the
    // noise estimate in the voice band; frameEnergy: its power above the noise
    // below 1 kHz, where a voice is strongest; onset: some band of the frame
    // is clearly above the noise. Returns the openness of this frame.
    float update(Voicing voicing, float frameSnr, float frameEnergy, Transients transients, bool onset);

    float openness() const { return openness_; }

private:
    int hangoverFrames_ = 0;
    int shortHangoverFrames_ = 0;
    int holdFrames_ = 0;
    int sinceVoiced_ = 0;             // frames since the last voiced one, up to hangoverFrames_
    bool previousAboveNoise_ = false; // the frame before was 3 dB above the noise
    int onsetTrustFrames_ = 0;
    int quietToRearmFrames_ = 0;
    int onsetFrames_ = 0;           // frames open on trust since the onset
    bool onsetDipped_ = false;      // the slope energy fell 5 dB under its peak since the onset
    bool onsetFromSilence_ = false; // the onset began after digital silence
    int silenceFrames_ = 0;         // digital silence long enough to trust an onset at once
    int silentFrames_ = 0;          // frames of digital silence before this one, up to silenceFrames_
    int quietFrames_ = 0;           // frames without an onset, up to quietToRearmFrames_
    bool onsetArmed_ = true;
    bool openOnTrust_ = false;
    int onsetConfirmFrames_ = 0;
    float onsetPeak_ = 0.0f;
    float previousSlope_ = 0.0f; // slope energy of the hop before the newest
    float olderSlope_ = 0.0f;    // and of the one before that
    int impulseFrames_ = 0;
    bool talkGoingOn_ = false; // the last frame before the newest impulse was above the noise
    int sinceImpulse_ = 0;     // frames since the last impulse, up to impulseFrames_  // largest slope energy of a hop since the onset
    float releaseFactor_ = 0.0f;
    float talkerDecay_ = 0.0f;
    float talkerLevel_ = 0.0f;
    float openness_ = 0.0f;
};

} // namespace headset::denoiser
