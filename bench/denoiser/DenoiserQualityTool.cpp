// Objective quality of the de-noiser next to libspeexdsp's noise suppressor:
// espeak-ng speech in white, pink and mains-hum noise at 0, 5 and 10 dB SNR.
// Prints a Markdown table (definitions of the measures in QualityMeasures.h).
//
//   denoiser_quality [--fast] [--set INDEX=VALUE ...]
//
// Without --set it measures three settings of ours (the application's de-noise
// amount 50, 75 and 100: threshold and strength both 0.4, 0.6 or 0.8); with
// --set it measures one setting made of the given normalised parameters.
#include "DenoiserParameters.h"
#include "OurDenoiserUnderTest.h"
#include "QualityEvaluation.h"
#include "SpeechCorpus.h"
#include "SpeexSuppressorUnderTest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace headset::denoiser::evaluation;

int main(int argc, char** argv)
{
    bool fast = false;
    std::vector<OurDenoiserUnderTest::Setting> settings;
    std::string settingsLabel = "ours";
    for (int i = 1; i < argc; ++i) {
        int index = -1;
        float value = 0.0f;
        if (std::strcmp(argv[i], "--fast") == 0) {
            fast = true;
        } else if (std::strcmp(argv[i], "--set") == 0 && i + 1 < argc &&
                   std::sscanf(argv[i + 1], "%d=%f", &index, &value) == 2) {
            settings.push_back({index, value});
            settingsLabel += std::string(" ") + argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--fast] [--set INDEX=VALUE ...]\n", argv[0]);
            return 2;
        }
    }

    constexpr int kRate = 48000;
    auto sentences = SpeechCorpus::sentences();
    if (fast)
        sentences.resize(2);
    std::string error;
    auto speech = SpeechCorpus::synthesise(sentences, kRate, error);
    if (!speech) {
        std::fprintf(stderr, "cannot make the test speech: %s\n", error.c_str());
        return 1;
    }

    std::vector<std::unique_ptr<SuppressorUnderTest>> owned;
    using headset::denoiser::kStrength;
    using headset::denoiser::kThreshold;
    if (!settings.empty()) {
        owned.push_back(std::make_unique<OurDenoiserUnderTest>(settingsLabel, kRate, settings));
    } else {
        owned.push_back(std::make_unique<OurDenoiserUnderTest>(
            "ours, amount 50 (0.4 / 0.4)", kRate, std::vector<OurDenoiserUnderTest::Setting>{{kThreshold, 0.4f}, {kStrength, 0.4f}}));
        owned.push_back(std::make_unique<OurDenoiserUnderTest>(
            "ours, amount 75 (0.6 / 0.6)", kRate, std::vector<OurDenoiserUnderTest::Setting>{{kThreshold, 0.6f}, {kStrength, 0.6f}}));
        owned.push_back(std::make_unique<OurDenoiserUnderTest>(
            "ours, amount 100 (0.8 / 0.8)", kRate, std::vector<OurDenoiserUnderTest::Setting>{{kThreshold, 0.8f}, {kStrength, 0.8f}}));
    }
    owned.push_back(std::make_unique<SpeexSuppressorUnderTest>("speexdsp -15 dB (default)", kRate, -15));
    owned.push_back(std::make_unique<SpeexSuppressorUnderTest>("speexdsp -30 dB", kRate, -30));
    std::vector<SuppressorUnderTest*> suppressors;
    for (auto& s : owned)
        suppressors.push_back(s.get());

    std::vector<NoiseCondition> conditions;
    for (NoiseKind noise : {NoiseKind::white, NoiseKind::pink, NoiseKind::hum50, NoiseKind::hum60})
        for (double snr : {0.0, 5.0, 10.0})
            if (!fast || snr == 5.0)
                conditions.push_back({noise, snr});

    const QualityEvaluation evaluation(std::move(*speech), kRate);
    const auto results = evaluation.run(conditions, suppressors);
    std::printf("%s", QualityEvaluation::markdown(results, suppressors).c_str());
    return 0;
}
