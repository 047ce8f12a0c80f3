#include "QualityMeasures.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace headset::denoiser::evaluation {

namespace {

constexpr double kMinFrameDb = -10.0;
constexpr double kMaxFrameDb = 35.0;
constexpr double kActiveBelowMaxDb = 40.0;
constexpr double kPauseBelowMaxDb = 70.0;
constexpr double kTiny = 1e-30;

double clampedRatioDb(double numerator, double denominator)
{
    return std::clamp(10.0 * std::log10((numerator + kTiny) / (denominator + kTiny)), kMinFrameDb, kMaxFrameDb);
}

template <typename F>
double sumOver(size_t start, size_t count, F&& f)
{
    double sum = 0.0;
    for (size_t i = start; i < start + count; ++i)
        sum += f(i);
    return sum;
}

}  // namespace

QualityMeasures::QualityMeasures(std::vector<float> clean, std::vector<float> noise, int sampleRate)
    : clean_(std::move(clean)), noise_(std::move(noise)), frame_(sampleRate / 50)
{
    if (clean_.size() != noise_.size())
        throw std::invalid_argument("clean and noise differ in length");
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
        active_[f] = energy[f] > maxEnergy * std::pow(10.0, -kActiveBelowMaxDb / 10.0);
        pause_[f] = energy[f] < maxEnergy * std::pow(10.0, -kPauseBelowMaxDb / 10.0);
        if (active_[f]) {
            const double noiseEnergy =
                sumOver(f * frame_, static_cast<size_t>(frame_), [&](size_t i) { return double(noise_[i]) * noise_[i]; });
            sum += clampedRatioDb(energy[f], noiseEnergy);
            ++count;
        }
    }
    inputSegmentalSnr_ = count > 0 ? sum / count : 0.0;
}

QualityMeasures::Result QualityMeasures::evaluate(const std::vector<float>& outputPlus,
                                                  const std::vector<float>& outputMinus) const
{
    if (outputPlus.size() != clean_.size() || outputMinus.size() != clean_.size())
        throw std::invalid_argument("output length differs from the input");
    auto speech = [&](size_t i) { return 0.5 * (double(outputPlus[i]) + outputMinus[i]); };
    auto noise = [&](size_t i) { return 0.5 * (double(outputPlus[i]) - outputMinus[i]); };

    Result result;
    double snrSum = 0.0;
    double sdrSum = 0.0;
    int activeCount = 0;
    double pauseNoiseIn = 0.0;
    double pauseNoiseOut = 0.0;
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
            ++activeCount;
        } else if (pause_[f]) {
            pauseNoiseIn += sumOver(start, length, [&](size_t i) { return double(noise_[i]) * noise_[i]; });
            pauseNoiseOut += sumOver(start, length, [&](size_t i) { return noise(i) * noise(i); });
        }
    }
    result.segmentalSnr = activeCount > 0 ? snrSum / activeCount : 0.0;
    result.segmentalSnrGain = result.segmentalSnr - inputSegmentalSnr_;
    result.speechSdr = activeCount > 0 ? sdrSum / activeCount : 0.0;
    result.pauseAttenuation = 10.0 * std::log10((pauseNoiseIn + kTiny) / (pauseNoiseOut + kTiny));
    return result;
}

}  // namespace headset::denoiser::evaluation
