#pragma once

namespace headset::manipulator {

// Every setting of the voice changer in its natural unit. The field order is
// the parameter order the host sees and the order of the values in a saved
// state; a new field goes at the end. The defaults are the neutral voice: each
// module at its default is switched out exactly.
struct VoiceSettings {
    float pitchSemitones = 0.0f;    // f0 shift, -12..+12
    float formantSemitones = 0.0f;  // spectral envelope shift, -12..+12, independent of f0
    float driveDb = 0.0f;           // soft saturation drive, 0 (off)..24
    float highPassHz = 20.0f;       // 20 means off
    float lowPassHz = 20000.0f;     // 20000 means off
    float lowShelfDb = 0.0f;        // shelf at 250 Hz
    float highShelfDb = 0.0f;       // shelf at 4 kHz
    float ringFrequencyHz = 100.0f; // ring modulator carrier
    float ringMix = 0.0f;           // 0 dry .. 1 fully ring-modulated
    float compThresholdDb = 0.0f;   // dBFS
    float compRatio = 1.0f;         // 1 means off
    float compAttackMs = 5.0f;
    float compReleaseMs = 120.0f;
    float compMakeupDb = 0.0f;
    float echoTimeMs = 250.0f;
    float echoFeedback = 0.3f;  // 0..0.9
    float echoMix = 0.0f;       // echo level added to the voice, 0..1
    float reverbSize = 0.5f;    // 0..1, longer tail towards 1
    float reverbDamping = 0.5f; // 0..1, darker tail towards 1
    float reverbMix = 0.0f;     // reverb level added to the voice, 0..1
    float outputGainDb = 0.0f;
};

} // namespace headset::manipulator
