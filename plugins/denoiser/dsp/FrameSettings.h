#pragma once

namespace headset::denoiser {

// The parameters in processing units, read once per frame by the audio thread.
struct FrameSettings {
    bool bypass = false;
    bool freezeNoise = false;
    float trackingTimeScale = 1.0f; // multiplies the noise tracker's time constants
    float priorSnrSeconds = 0.1f;   // time constant of the decision-directed a-priori SNR
    float noiseOverestimate = 1.0f; // power factor applied to the noise estimate
    float floorGain = 1.0f;         // lowest spectral gain (linear amplitude)
    float wetMix = 1.0f;            // 1 = fully de-noised, 0 = delayed input
    float outputGain = 1.0f;        // linear amplitude
    bool learnedGains = false;      // the learned band gain model limits the gains too
};

} // namespace headset::denoiser
