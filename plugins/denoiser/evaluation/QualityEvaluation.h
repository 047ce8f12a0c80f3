#pragma once

#include "NoiseSignal.h"
#include "QualityMeasures.h"
#include "SuppressorUnderTest.h"

#include <string>
#include <vector>

namespace headset::denoiser::evaluation {

struct NoiseCondition {
    NoiseKind noise;
    double snrDb;              // speech active level over noise active level (after the jump, if any)
    double startSeconds = 0.0; // digital silence (no noise) before this
    double jumpSeconds = 0.0;  // > 0: the noise is jumpDb louder from here on
    double jumpDb = 0.0;
};

struct ConditionResult {
    NoiseCondition condition;
    double inputSegmentalSnr = 0.0;
    std::vector<QualityMeasures::Result> perSuppressor; // in the order given to run()
};

// Mixes the speech with each noise at each SNR and measures every suppressor
// on it. The speech is set to an active level of -26 dBFS first. Pauses
// within 2 s after the noise starts or jumps are not judged: that is the time
// a suppressor has to find the noise.
class QualityEvaluation {
public:
    static constexpr double kSettleSeconds = 2.0;

    // babble: the other talkers for NoiseKind::babble (SpeechCorpus::babble).
    QualityEvaluation(std::vector<float> speech, int sampleRate, std::vector<float> babble = {});

    std::vector<ConditionResult> run(const std::vector<NoiseCondition>& conditions,
                                     const std::vector<SuppressorUnderTest*>& suppressors) const;

    // The noise of a condition, scaled to its SNR (exposed for tests).
    std::vector<float> noiseFor(const NoiseCondition& condition) const;

    // One row per condition and suppressor, then per noise kind and
    // suppressor the mean over the SNRs (the worst pause: the worst of all).
    static std::string markdown(const std::vector<ConditionResult>& results,
                                const std::vector<SuppressorUnderTest*>& suppressors);

private:
    std::vector<float> speech_;
    int sampleRate_;
    std::vector<float> babble_;
    double activeRms_ = 0.0;
};

} // namespace headset::denoiser::evaluation
