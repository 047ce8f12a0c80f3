// Quality regression with margins: on two synthetic sentences in white noise
// and in mains hum at 5 dB SNR, the de-noiser at the application's amounts 50
// and 75 (threshold and strength 0.4 and 0.6) against libspeexdsp's default
// suppressor. Amount 75 must gain clearly more segmental SNR without
// distorting the speech more; amount 50 must be ahead on both measures. The
// full comparison is the quality tool in bench/denoiser.
#include "DenoiserParameters.h"
#include "OurDenoiserUnderTest.h"
#include "QualityEvaluation.h"
#include "SpeechCorpus.h"
#include "SpeexSuppressorUnderTest.h"

#include <gtest/gtest.h>

namespace headset::denoiser::evaluation {
namespace {

struct Expectation {
    const char* label;
    float amount;             // threshold and strength
    double segSnrGainAhead;   // dB more segmental SNR gain than speexdsp, at least
    double sdrAhead;          // dB more speech SDR than speexdsp, at least (may be negative)
};

// Measured on this material: amount 75 is 3.7 / 4.1 dB ahead in segmental
// SNR gain with 0.5 / 1.5 dB more SDR; amount 50 1.7 / 1.6 dB ahead with
// 2.4 / 2.7 dB more SDR.
constexpr Expectation kExpectations[] = {
    {"amount 75", 0.6f, 2.5, -0.5},
    {"amount 50", 0.4f, 0.8, 1.0},
};

TEST(QualityRegression, StaysAheadOfSpeexDefaultOnShortCorpus)
{
    constexpr int kRate = 48000;
    auto sentences = SpeechCorpus::sentences();
    sentences.resize(2);
    std::string error;
    auto speech = SpeechCorpus::synthesise(sentences, kRate, error);
    // The test command installs espeak-ng and sox; without them this test
    // would measure nothing, so it fails rather than passing unseen.
    ASSERT_TRUE(speech.has_value()) << "no test speech (install espeak-ng and sox): " << error;

    std::vector<OurDenoiserUnderTest> ours;
    for (const Expectation& e : kExpectations)
        ours.emplace_back(e.label, kRate, std::vector<OurDenoiserUnderTest::Setting>{{kThreshold, e.amount}, {kStrength, e.amount}});
    SpeexSuppressorUnderTest speex("speex", kRate, -15);
    std::vector<SuppressorUnderTest*> suppressors;
    for (auto& o : ours)
        suppressors.push_back(&o);
    suppressors.push_back(&speex);

    const QualityEvaluation evaluation(std::move(*speech), kRate);
    const auto results = evaluation.run({{NoiseKind::white, 5.0}, {NoiseKind::hum50, 5.0}}, suppressors);

    for (const ConditionResult& r : results) {
        const auto& theirs = r.perSuppressor.back();
        for (size_t i = 0; i < std::size(kExpectations); ++i) {
            const Expectation& e = kExpectations[i];
            const auto& mine = r.perSuppressor[i];
            SCOPED_TRACE(NoiseSignal::name(r.condition.noise) + ", " + e.label);
            EXPECT_GT(mine.segmentalSnrGain, theirs.segmentalSnrGain + e.segSnrGainAhead);
            EXPECT_GT(mine.speechSdr, theirs.speechSdr + e.sdrAhead);
            EXPECT_GT(mine.pauseAttenuation, 15.0);
        }
    }
}

}  // namespace
}  // namespace headset::denoiser::evaluation
