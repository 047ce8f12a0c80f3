/*
 * Computes objective measures of a suppressor from the clean speech and noise of one mixture and
 * the suppressor's outputs for speech plus and minus noise. The constructor does the work that
 * depends only on these inputs: it marks each 20 ms frame as active or pause, drops pause marks
 * inside the unsettled ranges, computes the input segmental SNR and finds the utterance onsets.
 * evaluate splits the outputs into speech and noise components and uses those frame marks for
 * every measure, calling logSpectralDistance for the spectral one.
 */
#include "QualityMeasures.h"

#include "dsp/FrequencyGainFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace headset::denoiser::evaluation {

namespace {

// Per-frame dB ratios are clamped to this range so that silent or noise-free frames cannot swing a
// mean; a frame with no noise gives 35 dB rather than hundreds.
constexpr double kMinFrameDb = -10.0;
constexpr double kMaxFrameDb = 35.0;
// As energy factors, 40 dB is 1e-4 and 70 dB is 1e-7 of the loudest clean frame.
constexpr double kActiveBelowMaxDb = 40.0;
constexpr double kPauseBelowMaxDb = 70.0;
// Added to numerator and denominator so that no ratio divides by zero or takes the log of zero.
constexpr double kTiny = 1e-30;
constexpr size_t kShortestPauseFrames = 5; // 100 ms
constexpr double kSpectrumLowHz = 50.0;
constexpr double kSpectrumHighHz = 8000.0;
constexpr double kSpectrumFloorDb = 50.0;
constexpr unsigned kLog2SpectrumSize = 11;
constexpr double kOnsetSeconds = 0.03;
constexpr double kSilenceBeforeOnsetSeconds = 0.1;
constexpr float kOnsetStartOfPeak = 0.01f; // -40 dB
constexpr double kOnsetLowestDb = -40.0;
constexpr double kOnsetHighestDb = 10.0; // 2048 points hold a 20 ms frame up to 96 kHz

double clampedRatioDb(double numerator, double denominator) {
    return std::clamp(10.0 * std::log10((numerator + kTiny) / (denominator + kTiny)), kMinFrameDb, kMaxFrameDb);
}

template <typename F>
double sumOver(size_t start, size_t count, F&& f) {
    double sum = 0.0;
    for (size_t i = start; i < start + count; ++i)
        sum += f(i);
    return sum;
}

} // namespace

QualityMeasures::QualityMeasures(std::vector<float> clean, std::vector<float> noise, int sampleRate,
                                 std::vector<SampleRange> unsettled)
    : clean_(std::move(clean)), noise_(std::move(noise)), frame_(sampleRate / 50), sampleRate_(sampleRate) {
    if (clean_.size() != noise_.size())
        throw std::invalid_argument("clean and noise differ in length");
    // A trailing part shorter than a frame is neither marked nor measured.
    const size_t frames = clean_.size() / static_cast<size_t>(frame_);
    std::vector<double> energy(frames);
    for (size_t f = 0; f < frames; ++f)
        energy[f] = sumOver(f * frame_, static_cast<size_t>(frame_), [&](size_t i) { return double(clean_[i]) * clean_[i]; });
    const double maxEnergy = frames > 0 ? *std::max_element(energy.begin(), energy.end()) : 0.0;
    active_.resize(frames);
    pause_.resize(frames);
    double sum = 0.0;
    int count = 0;
    for (size_t f = 0; f < frames; ++f) {
        // A frame between 40 and 70 dB under the loudest is neither active nor pause and counts in
        // no measure.
        active_[f] = energy[f] > maxEnergy * std::pow(10.0, -kActiveBelowMaxDb / 10.0);
        pause_[f] = energy[f] < maxEnergy * std::pow(10.0, -kPauseBelowMaxDb / 10.0);
        const size_t first = f * static_cast<size_t>(frame_);
        // A frame overlaps a half-open range when it ends after its first sample and starts before
        // its end. At 48 kHz with range [0, 168000), frames 0 to 174 lose their pause mark; frame
        // 175 starts at 168000 and keeps it.
        for (const SampleRange& range : unsettled)
            if (first + static_cast<size_t>(frame_) > range.first && first < range.second)
                pause_[f] = false;
        if (active_[f]) {
            const double noiseEnergy =
                sumOver(f * frame_, static_cast<size_t>(frame_), [&](size_t i) { return double(noise_[i]) * noise_[i]; });
            sum += clampedRatioDb(energy[f], noiseEnergy);
            ++count;
        }
    }
    // With no active frames the input SNR is 0.
    inputSegmentalSnr_ = count > 0 ? sum / count : 0.0;

    // An utterance starts where the clean speech, after digital silence,
    // first reaches 40 dB under its loudest sample.
    const auto silenceBefore = static_cast<size_t>(kSilenceBeforeOnsetSeconds * sampleRate);
    const auto onsetLength = static_cast<size_t>(kOnsetSeconds * sampleRate);
    float peak = 0.0f;
    for (float x : clean_)
        peak = std::max(peak, std::abs(x));
    const float audible = peak * kOnsetStartOfPeak;
    size_t silent = 0;
    bool waiting = false;
    // Stopping onsetLength before the end gives every start a full 30 ms window for evaluate.
    for (size_t i = 0; i + onsetLength <= clean_.size(); ++i) {
        // Only exact zeros count as silence: at 48 kHz, 4800 zeros in a row arm the search; a
        // non-zero sample resets the run but leaves the search armed until an audible sample
        // arrives.
        if (clean_[i] == 0.0f) {
            if (++silent >= silenceBefore)
                waiting = true;
            continue;
        }
        silent = 0;
        if (waiting && std::abs(clean_[i]) >= audible) {
            utteranceStarts_.push_back(i);
            // Disarming means the next onset needs another 0.1 s of zeros first.
            waiting = false;
        }
    }
}

double QualityMeasures::logSpectralDistance(const std::vector<float>& output) const {
    dsp::FrequencyGainFilter transform;
    transform.prepare(kLog2SpectrumSize);
    const size_t size = transform.size();
    const size_t bins = transform.bins();
    const auto length = static_cast<size_t>(frame_);
    std::vector<float> window(size, 0.0f);
    // Hann window over the frame length only; the rest of the window stays zero, so the frame is
    // zero-padded to the transform size.
    for (size_t i = 0; i < length; ++i)
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / length));
    const double binHz = static_cast<double>(sampleRate_) / static_cast<double>(size);
    // Example: with 2048 points at 48 kHz a bin is 23.4 Hz, so bins 3 to 341 are compared.
    const auto low = static_cast<size_t>(std::ceil(kSpectrumLowHz / binHz));
    const auto high = std::min(bins - 1, static_cast<size_t>(kSpectrumHighHz / binHz));
    std::vector<float> buffer(size, 0.0f);
    std::vector<float> cleanPower(bins), outputPower(bins);
    double sum = 0.0;
    int count = 0;
    for (size_t f = 0; f < active_.size(); ++f) {
        if (!active_[f])
            continue;
        const size_t start = f * length;
        std::copy_n(clean_.begin() + static_cast<long>(start), length, buffer.begin());
        transform.analyse(buffer.data(), window.data());
        transform.powerSpectrum(cleanPower.data());
        std::copy_n(output.begin() + static_cast<long>(start), length, buffer.begin());
        transform.analyse(buffer.data(), window.data());
        transform.powerSpectrum(outputPower.data());
        const double peak = *std::max_element(cleanPower.begin() + static_cast<long>(low),
                                              cleanPower.begin() + static_cast<long>(high) + 1);
        // The floor is set per frame, 50 dB under the strongest clean bin in the compared band.
        const double floor = std::max(peak * std::pow(10.0, -kSpectrumFloorDb / 10.0), kTiny);
        double squares = 0.0;
        for (size_t k = low; k <= high; ++k) {
            // Because both spectra share the floor, bins where both lie under it differ by 0 dB,
            // and a bin whose output power is gone contributes at most 50 dB.
            const double d = 10.0 * std::log10(std::max<double>(cleanPower[k], floor) / std::max<double>(outputPower[k], floor));
            squares += d * d;
        }
        sum += std::sqrt(squares / static_cast<double>(high - low + 1));
        ++count;
    }
    return count > 0 ? sum / count : 0.0;
}

QualityMeasures::Result QualityMeasures::evaluate(const std::vector<float>& outputPlus,
                                                  const std::vector<float>& outputMinus) const {
    if (outputPlus.size() != clean_.size() || outputMinus.size() != clean_.size())
        throw std::invalid_argument("output length differs from the input");
    // Since the outputs for s + n and s - n are added and subtracted, half the sum keeps what the
    // suppressor did to s and half the difference what it did to n.
    auto speech = [&](size_t i) { return 0.5 * (double(outputPlus[i]) + outputMinus[i]); };
    auto noise = [&](size_t i) { return 0.5 * (double(outputPlus[i]) - outputMinus[i]); };

    Result result;
    double snrSum = 0.0;
    double sdrSum = 0.0;
    int activeCount = 0;
    double activeCleanEnergy = 0.0;
    double activeSpeechEnergy = 0.0;
    double pauseNoiseIn = 0.0;
    double pauseNoiseOut = 0.0;
    double thisPauseIn = 0.0;
    double thisPauseOut = 0.0;
    size_t thisPauseFrames = 0;
    double worst = INFINITY;
    // Closes the current run of pause frames; a run shorter than 5 frames, or one with no input
    // noise, does not count toward the worst pause.
    auto endPause = [&] {
        if (thisPauseFrames >= kShortestPauseFrames && thisPauseIn > 0.0)
            worst = std::min(worst, 10.0 * std::log10((thisPauseIn + kTiny) / (thisPauseOut + kTiny)));
        thisPauseIn = thisPauseOut = 0.0;
        thisPauseFrames = 0;
    };
    const auto length = static_cast<size_t>(frame_);
    for (size_t f = 0; f < active_.size(); ++f) {
        const size_t start = f * length;
        if (active_[f]) {
            const double s = sumOver(start, length, [&](size_t i) { return speech(i) * speech(i); });
            const double n = sumOver(start, length, [&](size_t i) { return noise(i) * noise(i); });
            const double clean = sumOver(start, length, [&](size_t i) { return double(clean_[i]) * clean_[i]; });
            const double distortion = sumOver(start, length, [&](size_t i) {
                const double d = clean_[i] - speech(i);
                return d * d;
            });
            snrSum += clampedRatioDb(s, n);
            sdrSum += clampedRatioDb(clean, distortion);
            activeCleanEnergy += clean;
            activeSpeechEnergy += s;
            ++activeCount;
        }
        if (pause_[f]) {
            const double in = sumOver(start, length, [&](size_t i) { return double(noise_[i]) * noise_[i]; });
            const double out = sumOver(start, length, [&](size_t i) { return noise(i) * noise(i); });
            pauseNoiseIn += in;
            pauseNoiseOut += out;
            thisPauseIn += in;
            thisPauseOut += out;
            ++thisPauseFrames;
        } else {
            endPause();
        }
    }
    endPause();
    result.segmentalSnr = activeCount > 0 ? snrSum / activeCount : 0.0;
    result.segmentalSnrGain = result.segmentalSnr - inputSegmentalSnr_;
    result.speechSdr = activeCount > 0 ? sdrSum / activeCount : 0.0;
    result.logSpectralDistance = logSpectralDistance(outputPlus);
    // Without pause frames or without noise both sums are 0 and this is 0 dB.
    result.pauseAttenuation = 10.0 * std::log10((pauseNoiseIn + kTiny) / (pauseNoiseOut + kTiny));
    // If no pause qualified, worst is still infinite and the overall pause attenuation stands in.
    result.worstPauseAttenuation = std::isfinite(worst) ? worst : result.pauseAttenuation;
    // Energies are summed over all active frames before taking the ratio, so loud frames weigh
    // more than in the segmental measures.
    result.levelChange = 10.0 * std::log10((activeSpeechEnergy + kTiny) / (activeCleanEnergy + kTiny));
    const auto onsetLength = static_cast<size_t>(kOnsetSeconds * sampleRate_);
    double onsetSum = 0.0;
    for (size_t start : utteranceStarts_) {
        const double clean = sumOver(start, onsetLength, [&](size_t i) { return double(clean_[i]) * clean_[i]; });
        const double kept = sumOver(start, onsetLength, [&](size_t i) { return speech(i) * speech(i); });
        // Example: an onset kept at a quarter of its energy gives -6.0 dB; one removed entirely is
        // clamped to -40 dB.
        onsetSum += std::clamp(10.0 * std::log10((kept + kTiny) / (clean + kTiny)), kOnsetLowestDb, kOnsetHighestDb);
    }
    result.onsetLevelChange = utteranceStarts_.empty() ? 0.0 : onsetSum / static_cast<double>(utteranceStarts_.size());
    return result;
}

} // namespace headset::denoiser::evaluation
