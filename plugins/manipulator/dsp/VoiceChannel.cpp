/*
 * Prepares, resets and runs one channel's effect modules in a fixed order, one sample at a time.
 * Modules whose isIdle() reports true are skipped, so a neutral setting costs nothing; the
 * shifter, tone shaper and output gain always run. The tone shaper's coefficients are refreshed
 * every ToneShaper::kSubBlock samples by a countdown that carries across blocks.
 */
#include "VoiceChannel.h"

#include <cmath>

namespace headset::manipulator {

void VoiceChannel::prepare(double sampleRate, int channelIndex) {
    shifter_.prepare(sampleRate);
    saturator_.prepare(sampleRate);
    tone_.prepare(sampleRate);
    ring_.prepare(sampleRate);
    compressor_.prepare(sampleRate);
    echo_.prepare(sampleRate);
    reverb_.prepare(sampleRate, channelIndex);
    outputGain_.prepare(sampleRate, 20.0, 1e-6f);
    outputGain_.jumpTo(1.0f);
    toneCountdown_ = 0;
}

void VoiceChannel::reset() {
    shifter_.reset();
    saturator_.settle();
    tone_.reset();
    tone_.settle();
    ring_.settle();
    compressor_.reset();
    compressor_.settle();
    echo_.reset();
    echo_.settle();
    reverb_.reset();
    reverb_.settle();
    outputGain_.jumpTo(outputGain_.target());
    reverbHasTail_ = false;
    toneCountdown_ = 0;
}

void VoiceChannel::setTargets(const VoiceSettings& s) {
    shifter_.setTargets(s.pitchSemitones, s.formantSemitones);
    saturator_.setDrive(s.driveDb);
    tone_.setTargets(s.highPassHz, s.lowPassHz, s.lowShelfDb, s.highShelfDb);
    ring_.setTargets(s.ringFrequencyHz, s.ringMix);
    compressor_.setTargets(s.compThresholdDb, s.compRatio, s.compAttackMs, s.compReleaseMs, s.compMakeupDb);
    echo_.setTargets(s.echoTimeMs, s.echoFeedback, s.echoMix);
    reverb_.setTargets(s.reverbSize, s.reverbDamping, s.reverbMix);
    // A 0 dB setting maps to exactly 1, so the output skips the multiply. Otherwise, for example,
    // -6 dB gives about 0.501.
    outputGain_.setTarget(s.outputGainDb == 0.0f ? 1.0f : std::pow(10.0f, s.outputGainDb / 20.0f));
}

void VoiceChannel::process(float* samples, int count) {
    for (int i = 0; i < count; ++i) {
        // The countdown persists between calls, so updates land at samples 0, 32, 64 and so on of
        // the stream, whatever the block size.
        if (toneCountdown_ == 0) {
            tone_.updateCoefficients();
            toneCountdown_ = ToneShaper::kSubBlock;
        }
        --toneCountdown_;

        float x = shifter_.process(samples[i]);
        if (!saturator_.isIdle()) x = saturator_.process(x);
        x = tone_.process(x);
        if (!ring_.isIdle()) x = ring_.process(x);
        if (!compressor_.isIdle()) x = compressor_.process(x);
        x = tone_.limitBandAgain(x);
        // An idle echo is still handed each sample through record() instead of being skipped.
        if (echo_.isIdle())
            echo_.record(x);
        else
            x = echo_.process(x);
        if (!reverb_.isIdle()) {
            x = reverb_.process(x);
            reverbHasTail_ = true;
        }
        const float gain = outputGain_.next();
        samples[i] = gain == 1.0f ? x : gain * x;
    }
    // A reverb that was switched off starts from an empty room next time.
    if (reverbHasTail_ && reverb_.isIdle()) {
        // This is checked once per block: the room is cleared after the block in which the reverb
        // became idle, and reverbHasTail_ keeps the reset from repeating.
        reverb_.reset();
        reverbHasTail_ = false;
    }
}

} // namespace headset::manipulator
