// Objective quality of the de-noiser next to its peers: espeak-ng speech
// (English and Mandarin, several voices, level changes, pauses) mixed with
// the noises a headset microphone meets, at 0, 5 and 10 dB SNR. The noise
// starts after 1.5 s of digital silence; pauses in the first 2 s of noise are
// not judged. Prints Markdown tables (definitions in QualityMeasures.h).
//
//   denoiser_quality [--fast] [--noise KIND,...] [--snr DB,...] [--session SECONDS]
//                    [--start SECONDS] [--jump SECONDS=DB] [--set INDEX=VALUE ...]
//                    [--external LABEL=COMMAND ...] [--no-rnnoise] [--speex] [--learned]
//
// KIND: none (clean speech), keyboard, mouse, fan, ac, hum50, hum60, white,
// pink, brown, babble, or all (default: all and none).
// Without --set ours runs at the application's default (de-noise amount 100:
// threshold and strength 0.8) and at the plug-in's defaults (0.4 / 0.4).
// --learned adds ours with the learned band gain model switched on, at the
// same settings.
// RNNoise runs under node when `npm install` was run in bench/denoiser/rnnoise.
// --external runs another program as COMMAND INPUT OUTPUT on raw float files
// (e.g. denoiser_file of an earlier build: "ours before=/old/denoiser_file --set 6=0.8 --set 7=0.8").
#include "DenoiserParameters.h"
#include "ExternalSuppressorUnderTest.h"
#include "OurDenoiserUnderTest.h"
#include "QualityEvaluation.h"
#include "SpeechCorpus.h"
#include "SpeexSuppressorUnderTest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

using namespace headset::denoiser::evaluation;

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

bool parseKinds(const std::string& text, std::vector<NoiseKind>& kinds) {
    for (const std::string& key : split(text, ',')) {
        if (key == "all") {
            kinds.insert(kinds.end(), NoiseSignal::allKinds().begin(), NoiseSignal::allKinds().end());
            continue;
        }
        bool found = false;
        for (NoiseKind kind : NoiseSignal::allKinds())
            if (NoiseSignal::key(kind) == key) {
                kinds.push_back(kind);
                found = true;
            }
        if (key == "none") {
            kinds.push_back(NoiseKind::none);
            found = true;
        }
        if (!found)
            return false;
    }
    return true;
}

bool rnnoiseAvailable() {
    const std::filesystem::path module = std::filesystem::path(DENOISER_RNNOISE_DIR) / "node_modules" / "@jitsi" /
                                         "rnnoise-wasm" / "dist" / "rnnoise-sync.js";
    return std::filesystem::exists(module) && std::system("node --version >/dev/null 2>&1") == 0;
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--fast] [--noise KIND,...] [--snr DB,...] [--session SECONDS] [--start SECONDS]\n"
                 "          [--jump SECONDS=DB] [--set INDEX=VALUE ...] [--external LABEL=COMMAND ...]\n"
                 "          [--no-rnnoise] [--speex]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool fast = false;
    bool withRnnoise = true;
    bool withSpeex = false;
    bool withLearned = false;
    double sessionSeconds = 0.0;
    double startSeconds = 1.5;
    double jumpSeconds = 0.0, jumpDb = 0.0;
    std::vector<NoiseKind> kinds;
    std::vector<double> snrs;
    std::vector<OurDenoiserUnderTest::Setting> settings;
    std::vector<std::pair<std::string, std::string>> externals;
    std::string settingsLabel = "ours";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        int index = -1;
        float value = 0.0f;
        if (arg == "--fast") {
            fast = true;
        } else if (arg == "--no-rnnoise") {
            withRnnoise = false;
        } else if (arg == "--speex") {
            withSpeex = true;
        } else if (arg == "--learned") {
            withLearned = true;
        } else if (arg == "--noise" && hasValue) {
            if (!parseKinds(argv[++i], kinds))
                return usage(argv[0]);
        } else if (arg == "--snr" && hasValue) {
            for (const std::string& s : split(argv[++i], ','))
                snrs.push_back(std::atof(s.c_str()));
        } else if (arg == "--session" && hasValue) {
            sessionSeconds = std::atof(argv[++i]);
        } else if (arg == "--start" && hasValue) {
            startSeconds = std::atof(argv[++i]);
        } else if (arg == "--jump" && hasValue && std::sscanf(argv[i + 1], "%lf=%lf", &jumpSeconds, &jumpDb) == 2) {
            ++i;
        } else if (arg == "--set" && hasValue && std::sscanf(argv[i + 1], "%d=%f", &index, &value) == 2) {
            settings.push_back({index, value});
            settingsLabel += std::string(" ") + argv[++i];
        } else if (arg == "--external" && hasValue && std::strchr(argv[i + 1], '=') != nullptr) {
            const std::string labelAndCommand = argv[++i];
            const auto equals = labelAndCommand.find('=');
            externals.emplace_back(labelAndCommand.substr(0, equals), labelAndCommand.substr(equals + 1));
        } else {
            return usage(argv[0]);
        }
    }
    if (kinds.empty()) {
        kinds = NoiseSignal::allKinds();
        kinds.push_back(NoiseKind::none);
    }
    if (snrs.empty())
        snrs = fast ? std::vector<double>{5.0} : std::vector<double>{0.0, 5.0, 10.0};

    constexpr int kRate = 48000;
    // The talk begins 2 s after the noise, so the first pause judged is real.
    const double leadIn = startSeconds + QualityEvaluation::kSettleSeconds;
    const auto script = sessionSeconds > 0.0 ? SpeechCorpus::session(sessionSeconds) : SpeechCorpus::standardScript(fast);
    std::string error;
    auto speech = SpeechCorpus::synthesise(script, kRate, leadIn, error);
    if (!speech) {
        std::fprintf(stderr, "cannot make the test speech: %s\n", error.c_str());
        return 1;
    }
    if (sessionSeconds > 0.0)
        speech->resize(static_cast<size_t>((leadIn + sessionSeconds) * kRate), 0.0f);
    std::vector<float> babble;
    if (std::find(kinds.begin(), kinds.end(), NoiseKind::babble) != kinds.end()) {
        auto talkers = SpeechCorpus::babble(kRate, error);
        if (!talkers) {
            std::fprintf(stderr, "cannot make the babble: %s\n", error.c_str());
            return 1;
        }
        babble = std::move(*talkers);
    }

    std::vector<std::unique_ptr<SuppressorUnderTest>> owned;
    using headset::denoiser::kStrength;
    using headset::denoiser::kThreshold;
    std::vector<std::pair<std::string, std::vector<OurDenoiserUnderTest::Setting>>> ours;
    if (!settings.empty())
        ours.emplace_back(settingsLabel, settings);
    else
        ours = {{"ours, application default (0.8 / 0.8)", {{kThreshold, 0.8f}, {kStrength, 0.8f}}},
                {"ours, plug-in default (0.4 / 0.4)", {{kThreshold, 0.4f}, {kStrength, 0.4f}}}};
    for (const auto& [label, values] : ours) {
        owned.push_back(std::make_unique<OurDenoiserUnderTest>(label, kRate, values));
        if (withLearned)
            owned.push_back(std::make_unique<OurDenoiserUnderTest>(label + " + learned", kRate, values, true));
    }
    for (const auto& [label, command] : externals)
        owned.push_back(std::make_unique<ExternalSuppressorUnderTest>(label, command, 0));
    if (withRnnoise) {
        if (rnnoiseAvailable()) {
            // This build of RNNoise hands its output back 960 samples (20 ms)
            // late (measured by cross-correlation on espeak-ng speech).
            owned.push_back(std::make_unique<ExternalSuppressorUnderTest>(
                "RNNoise", std::string("node '") + DENOISER_RNNOISE_DIR + "/rnnoise-runner.mjs'", 960));
        } else {
            std::fprintf(stderr, "RNNoise left out: no node, or no `npm install` in %s\n", DENOISER_RNNOISE_DIR);
        }
    }
    if (withSpeex)
        owned.push_back(std::make_unique<SpeexSuppressorUnderTest>("speexdsp -15 dB (default)", kRate, -15));
    std::vector<SuppressorUnderTest*> suppressors;
    for (auto& s : owned)
        suppressors.push_back(s.get());

    std::vector<NoiseCondition> conditions;
    for (NoiseKind noise : kinds) {
        if (noise == NoiseKind::none) {
            conditions.push_back({noise, 0.0, 0.0});
            continue;
        }
        for (double snr : snrs)
            conditions.push_back({noise, snr, startSeconds, jumpSeconds, jumpDb});
    }

    const QualityEvaluation evaluation(std::move(*speech), kRate, std::move(babble));
    try {
        const auto results = evaluation.run(conditions, suppressors);
        std::printf("%s", QualityEvaluation::markdown(results, suppressors).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
