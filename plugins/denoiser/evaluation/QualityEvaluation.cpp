#include "QualityEvaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace headset::denoiser::evaluation {

namespace {

constexpr double kActiveLevel = 0.05;  // -26 dBFS RMS over speech-active frames

// RMS over 20 ms frames within 40 dB of the loudest one.
double activeRms(const std::vector<float>& x, int sampleRate)
{
    const size_t frame = static_cast<size_t>(sampleRate / 50);
    std::vector<double> energy;
    for (size_t start = 0; start + frame <= x.size(); start += frame) {
        double e = 0.0;
        for (size_t i = start; i < start + frame; ++i)
            e += double(x[i]) * x[i];
        energy.push_back(e);
    }
    if (energy.empty())
        return 0.0;
    const double threshold = *std::max_element(energy.begin(), energy.end()) * 1e-4;
    double sum = 0.0;
    size_t count = 0;
    for (double e : energy)
        if (e > threshold) {
            sum += e;
            count += frame;
        }
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

std::string format(const char* pattern, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

QualityEvaluation::QualityEvaluation(std::vector<float> speech, int sampleRate)
    : speech_(std::move(speech)), sampleRate_(sampleRate)
{
    const double rms = activeRms(speech_, sampleRate_);
    if (rms > 0.0)
        for (float& v : speech_)
            v = static_cast<float>(v * kActiveLevel / rms);
    activeRms_ = kActiveLevel;
}

std::vector<ConditionResult> QualityEvaluation::run(const std::vector<NoiseCondition>& conditions,
                                                    const std::vector<SuppressorUnderTest*>& suppressors) const
{
    std::vector<ConditionResult> results;
    for (const NoiseCondition& condition : conditions) {
        std::vector<float> noise = NoiseSignal::generate(condition.noise, speech_.size(), sampleRate_);
        const double noiseRms = activeRms_ / std::pow(10.0, condition.snrDb / 20.0);
        for (float& v : noise)
            v = static_cast<float>(v * noiseRms);
        std::vector<float> plus(speech_.size());
        std::vector<float> minus(speech_.size());
        for (size_t i = 0; i < speech_.size(); ++i) {
            plus[i] = speech_[i] + noise[i];
            minus[i] = speech_[i] - noise[i];
        }
        const QualityMeasures measures(speech_, noise, sampleRate_);
        ConditionResult result{condition, measures.inputSegmentalSnr(), {}};
        for (SuppressorUnderTest* suppressor : suppressors)
            result.perSuppressor.push_back(measures.evaluate(suppressor->process(plus), suppressor->process(minus)));
        results.push_back(std::move(result));
    }
    return results;
}

std::string QualityEvaluation::markdown(const std::vector<ConditionResult>& results,
                                        const std::vector<SuppressorUnderTest*>& suppressors)
{
    std::string text =
        "| Noise | SNR | Input segSNR | Suppressor | segSNR gain | Speech SDR | Pause attenuation |\n"
        "|---|---:|---:|---|---:|---:|---:|\n";
    for (const ConditionResult& r : results) {
        for (size_t s = 0; s < suppressors.size(); ++s) {
            const auto& q = r.perSuppressor[s];
            text += "| " + NoiseSignal::name(r.condition.noise) + " | " + format("%.0f dB", r.condition.snrDb) + " | " +
                    format("%.1f dB", r.inputSegmentalSnr) + " | " + suppressors[s]->name() + " | " +
                    format("%+.1f dB", q.segmentalSnrGain) + " | " + format("%.1f dB", q.speechSdr) + " | " +
                    format("%.1f dB", q.pauseAttenuation) + " |\n";
        }
    }
    text += "\n| Suppressor | Mean segSNR gain | Mean speech SDR | Mean pause attenuation |\n|---|---:|---:|---:|\n";
    for (size_t s = 0; s < suppressors.size(); ++s) {
        double gain = 0.0, sdr = 0.0, pause = 0.0;
        for (const ConditionResult& r : results) {
            gain += r.perSuppressor[s].segmentalSnrGain;
            sdr += r.perSuppressor[s].speechSdr;
            pause += r.perSuppressor[s].pauseAttenuation;
        }
        const double n = results.empty() ? 1.0 : static_cast<double>(results.size());
        text += "| " + suppressors[s]->name() + " | " + format("%+.1f dB", gain / n) + " | " + format("%.1f dB", sdr / n) +
                " | " + format("%.1f dB", pause / n) + " |\n";
    }
    return text;
}

}  // namespace headset::denoiser::evaluation
