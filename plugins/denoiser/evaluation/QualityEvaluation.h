#pragma once

#include "NoiseSignal.h"
#include "QualityMeasures.h"
#include "SuppressorUnderTest.h"

#include <string>
#include <vector>

namespace headset::denoiser::evaluation {

struct NoiseCondition {
    NoiseKind noise;
    double snrDb;  // speech active level over noise RMS
};

struct ConditionResult {
    NoiseCondition condition;
    double inputSegmentalSnr = 0.0;
    std::vector<QualityMeasures::Result> perSuppressor;  // in the order given to run()
};

// Mixes the speech with each noise at each SNR and measures every suppressor
// on it. The speech is set to an active level of -26 dBFS first.
class QualityEvaluation {
public:
    QualityEvaluation(std::vector<float> speech, int sampleRate);

    std::vector<ConditionResult> run(const std::vector<NoiseCondition>& conditions,
                                     const std::vector<SuppressorUnderTest*>& suppressors) const;

    // One row per condition and suppressor, then the mean per suppressor.
    static std::string markdown(const std::vector<ConditionResult>& results,
                                const std::vector<SuppressorUnderTest*>& suppressors);

private:
    std::vector<float> speech_;
    int sampleRate_;
    double activeRms_ = 0.0;
};

}  // namespace headset::denoiser::evaluation
