// Quality regression with wide margins: on two synthetic sentences in white
// noise and in mains hum at 5 dB SNR, the de-noiser at the application's
// amount 75 (threshold and strength 0.6) must keep clearly ahead of
// libspeexdsp's default suppressor in segmental SNR gain without distorting
// the speech more. The full comparison is the quality tool in bench/denoiser.
#include "DenoiserParameters.h"
#include "OurDenoiserUnderTest.h"
#include "QualityEvaluation.h"
#include "SpeechCorpus.h"
#include "SpeexSuppressorUnderTest.h"

#include <gtest/gtest.h>

namespace headset::denoiser::evaluation {
namespace {

TEST(QualityRegression, BeatsSpeexDefaultOnShortCorpus)
{
    constexpr int kRate = 48000;
    auto sentences = SpeechCorpus::sentences();
    sentences.resize(2);
    std::string error;
    auto speech = SpeechCorpus::synthesise(sentences, kRate, error);
    if (!speech)
        GTEST_SKIP() << "no test speech: " << error;

    OurDenoiserUnderTest ours("ours", kRate, {{kThreshold, 0.6f}, {kStrength, 0.6f}});
    SpeexSuppressorUnderTest speex("speex", kRate, -15);
    const QualityEvaluation evaluation(std::move(*speech), kRate);
    const auto results = evaluation.run({{NoiseKind::white, 5.0}, {NoiseKind::hum50, 5.0}}, {&ours, &speex});

    for (const ConditionResult& r : results) {
        const auto& mine = r.perSuppressor[0];
        const auto& theirs = r.perSuppressor[1];
        SCOPED_TRACE(NoiseSignal::name(r.condition.noise));
        EXPECT_GT(mine.segmentalSnrGain, 6.0);
        EXPECT_GT(mine.segmentalSnrGain, theirs.segmentalSnrGain + 1.0);
        EXPECT_GT(mine.speechSdr, theirs.speechSdr - 1.5);
        EXPECT_GT(mine.pauseAttenuation, 15.0);
    }
}

}  // namespace
}  // namespace headset::denoiser::evaluation
