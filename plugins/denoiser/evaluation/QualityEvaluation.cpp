/*
 * Builds the noisy test signals and turns suppressor outputs into report tables. The constructor
 * scales the speech once to a fixed active level. noiseFor scales each noise to the condition's
 * SNR against that level and shapes its onset and jump. run mixes speech plus and minus that
 * noise, builds a QualityMeasures with the ranges still settling and collects one Result per
 * suppressor. markdown formats the results as two tables, the second averaging over SNRs.
 */
#include "QualityEvaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace headset::denoiser::evaluation {

namespace {

// 20 lg 0.05 is about -26 dB, the active level the constructor gives the speech.
constexpr double kActiveLevel = 0.05; // -26 dBFS RMS over speech-active frames

// RMS over 20 ms frames within 40 dB of the loudest one.
double activeRms(const std::vector<float>& x, int sampleRate) {
    // At 48 kHz a frame is 960 samples; a trailing part shorter than a frame is not counted.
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
    // 1e-4 in energy is 40 dB, so frames more than 40 dB under the loudest are left out of both
    // sum and count; with a loudest frame energy of 2.0, only frames above 0.0002 count.
    const double threshold = *std::max_element(energy.begin(), energy.end()) * 1e-4;
    double sum = 0.0;
    size_t count = 0;
    for (double e : energy)
        if (e > threshold) {
            sum += e;
            // count is in samples, so sum / count is a mean square per sample.
            count += frame;
        }
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

std::string format(const char* pattern, double value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace

QualityEvaluation::QualityEvaluation(std::vector<float> speech, int sampleRate, std::vector<float> babble)
    : speech_(std::move(speech)), sampleRate_(sampleRate), babble_(std::move(babble)) {
    const double rms = activeRms(speech_, sampleRate_);
    // Speech without active frames, being empty or all zero, is left unscaled.
    if (rms > 0.0)
        for (float& v : speech_)
            v = static_cast<float>(v * kActiveLevel / rms);
    activeRms_ = kActiveLevel;
}

std::vector<float> QualityEvaluation::noiseFor(const NoiseCondition& condition) const {
    std::vector<float> noise =
        NoiseSignal::generate(condition.noise, speech_.size(), sampleRate_, 1, babble_.empty() ? nullptr : &babble_);
    // The noise's own active level (RMS over its frames within 40 dB of its
    // loudest), so that clicks are compared by their level while they sound,
    // as the speech is, rather than diluted by the quiet between them.
    const double ownRms = activeRms(noise, sampleRate_);
    // Example: at 10 dB SNR the target noise active RMS is 0.05 / 3.162 = 0.0158, so a noise whose
    // own active RMS is 0.5 is multiplied by 0.0316. A noise without active frames, such as none,
    // ends up all zero.
    const double noiseRms = ownRms > 0.0 ? activeRms_ / std::pow(10.0, condition.snrDb / 20.0) / ownRms : 0.0;
    const auto start = static_cast<size_t>(condition.startSeconds * sampleRate_);
    const auto jump = condition.jumpSeconds > 0.0 ? static_cast<size_t>(condition.jumpSeconds * sampleRate_) : 0;
    // Before the jump the noise is jumpDb quieter than the SNR level; jumpDb 6 gives a factor of
    // 0.501 there and 1.0 from the jump on.
    const double beforeJump = std::pow(10.0, -condition.jumpDb / 20.0);
    for (size_t n = 0; n < noise.size(); ++n) {
        // Samples before start are zeroed, giving digital silence; with jumpSeconds 0, jump is 0
        // and every sample from start on gets gain 1.
        const double gain = n < start ? 0.0 : (n < jump ? beforeJump : 1.0);
        noise[n] = static_cast<float>(noise[n] * noiseRms * gain);
    }
    return noise;
}

std::vector<ConditionResult> QualityEvaluation::run(const std::vector<NoiseCondition>& conditions,
                                                    const std::vector<SuppressorUnderTest*>& suppressors) const {
    std::vector<ConditionResult> results;
    const auto settle = static_cast<size_t>(kSettleSeconds * sampleRate_);
    for (const NoiseCondition& condition : conditions) {
        std::vector<float> noise = noiseFor(condition);
        // plus and minus are the two phase-inverted mixtures whose outputs QualityMeasures
        // separates into speech and noise parts; the noise has speech_.size() samples, as noiseFor
        // asks for.
        std::vector<float> plus(speech_.size());
        std::vector<float> minus(speech_.size());
        for (size_t i = 0; i < speech_.size(); ++i) {
            plus[i] = speech_[i] + noise[i];
            minus[i] = speech_[i] - noise[i];
        }
        const auto start = static_cast<size_t>(condition.startSeconds * sampleRate_);
        // Example at 48 kHz: noise starting at 1.5 s excludes pauses overlapping samples 0 to
        // 168000, and a jump at 10 s adds 480000 to 576000.
        std::vector<QualityMeasures::SampleRange> unsettled = {{0, start + settle}};
        if (condition.jumpSeconds > 0.0) {
            const auto jump = static_cast<size_t>(condition.jumpSeconds * sampleRate_);
            unsettled.push_back({jump, jump + settle});
        }
        const QualityMeasures measures(speech_, noise, sampleRate_, unsettled);
        ConditionResult result{condition, measures.inputSegmentalSnr(), {}};
        for (SuppressorUnderTest* suppressor : suppressors) {
            // With no noise, plus and minus are identical, so one run serves as both outputs and
            // the processed noise component is zero.
            if (condition.noise == NoiseKind::none) {
                const auto out = suppressor->process(plus);
                result.perSuppressor.push_back(measures.evaluate(out, out));
            } else {
                result.perSuppressor.push_back(measures.evaluate(suppressor->process(plus), suppressor->process(minus)));
            }
        }
        results.push_back(std::move(result));
    }
    return results;
}

std::string QualityEvaluation::markdown(const std::vector<ConditionResult>& results,
                                        const std::vector<SuppressorUnderTest*>& suppressors) {
    // The name leaves out the SNR, so the second table groups conditions of the same noise, onset
    // and jump across SNRs.
    auto conditionName = [](const NoiseCondition& c) {
        std::string name = NoiseSignal::name(c.noise);
        if (c.startSeconds > 0.0)
            name += format(" after %.1f s of silence", c.startSeconds);
        if (c.jumpSeconds > 0.0)
            name += format(", %+.0f dB", c.jumpDb) + format(" at %.0f s", c.jumpSeconds);
        return name;
    };
    std::string text =
        "| Noise | SNR | Suppressor | Pause attenuation | Worst pause | segSNR gain | Log-spectral distance | Speech SDR | Level change | Onset level (30 ms) |\n"
        "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const ConditionResult& r : results) {
        // perSuppressor must have the same order and length as suppressors, as run builds it.
        for (size_t s = 0; s < suppressors.size(); ++s) {
            const auto& q = r.perSuppressor[s];
            // Clean speech has no noise to measure, so the SNR and the noise-related columns show
            // a dash.
            const bool clean = r.condition.noise == NoiseKind::none;
            text += "| " + conditionName(r.condition) + " | " + (clean ? std::string("-") : format("%.0f dB", r.condition.snrDb)) +
                    " | " + suppressors[s]->name() + " | " +
                    (clean ? std::string("-") : format("%.1f dB", q.pauseAttenuation)) + " | " +
                    (clean ? std::string("-") : format("%.1f dB", q.worstPauseAttenuation)) + " | " +
                    (clean ? std::string("-") : format("%+.2f dB", q.segmentalSnrGain)) + " | " +
                    format("%.2f dB", q.logSpectralDistance) + " | " + format("%.1f dB", q.speechSdr) + " | " +
                    format("%+.2f dB", q.levelChange) + " | " + format("%+.1f dB", q.onsetLevelChange) + " |\n";
        }
    }

    // Per noise kind (with its onset and jump) and suppressor, over the SNRs.
    text +=
        "\n| Noise | Suppressor | Pause attenuation (mean) | Worst pause | segSNR gain (mean) | Log-spectral distance (mean) | Onset level (mean) |\n"
        "|---|---|---:|---:|---:|---:|---:|\n";
    std::vector<std::string> seen;
    for (const ConditionResult& first : results) {
        const std::string name = conditionName(first.condition);
        // Clean conditions are left out of the summary; seen makes each grouped name appear once,
        // at its first occurrence.
        if (first.condition.noise == NoiseKind::none || std::find(seen.begin(), seen.end(), name) != seen.end())
            continue;
        seen.push_back(name);
        for (size_t s = 0; s < suppressors.size(); ++s) {
            double pause = 0.0, gain = 0.0, lsd = 0.0, onset = 0.0, worst = INFINITY;
            int n = 0;
            // n ends at least 1, since first itself matches name.
            for (const ConditionResult& r : results) {
                if (conditionName(r.condition) != name)
                    continue;
                const auto& q = r.perSuppressor[s];
                pause += q.pauseAttenuation;
                gain += q.segmentalSnrGain;
                lsd += q.logSpectralDistance;
                onset += q.onsetLevelChange;
                // The worst pause is the minimum over the group, not a mean.
                worst = std::min(worst, q.worstPauseAttenuation);
                ++n;
            }
            text += "| " + name + " | " + suppressors[s]->name() + " | " + format("%.1f dB", pause / n) + " | " +
                    format("%.1f dB", worst) + " | " + format("%+.2f dB", gain / n) + " | " + format("%.2f dB", lsd / n) +
                    " | " + format("%+.1f dB", onset / n) + " |\n";
        }
    }
    return text;
}

} // namespace headset::denoiser::evaluation
