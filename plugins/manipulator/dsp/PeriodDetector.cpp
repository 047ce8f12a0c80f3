/*
 * Keeps the input in two power-of-two ring buffers, one at the full rate and one box-car decimated
 * to about 12 kHz. Each push writes both, and once per hop it runs estimate. estimate copies the
 * decimated history into a frame, gives up on silence, computes the cumulative-mean-normalised
 * difference and picks a coarse lag. refine then re-measures the squared difference at the full
 * rate around that lag and fits a parabola to reach a fraction of a sample. prepare must run
 * before push because it sizes every buffer, and reset clears the history but keeps the last
 * period.
 */
#include "PeriodDetector.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace headset::manipulator {

namespace {

constexpr double kDecimatedRate = 12000.0;
constexpr double kHopSeconds = 0.004;
constexpr float kDipThreshold = 0.15f;
constexpr float kVoicedLimit = 0.35f;       // deeper dip than this is periodic enough
constexpr float kSilenceMeanSquare = 1e-8f; // -80 dBFS

// Sum of (a[i] - b[i])^2 in eight independent lanes, which the compiler can
// keep in one vector register; the window is the hot loop of the detector.
float squaredDifference(const float* a, const float* b, int count) {
    float lanes[8] = {};
    int i = 0;
    // Main loop in blocks of eight; the tail loop below adds the count % 8 leftover samples.
    for (; i + 8 <= count; i += 8)
        for (int k = 0; k < 8; ++k) {
            const float e = a[i + k] - b[i + k];
            lanes[k] += e * e;
        }
    float sum = 0.0f;
    for (; i < count; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    for (float lane : lanes) sum += lane;
    return sum;
}

} // namespace

void PeriodDetector::prepare(double sampleRate) {
    // At 48 kHz: factor 4, decimated rate 12 kHz, lags 15..200 (800..60 Hz), hop 48 * 4 = 192
    // samples. At 44.1 kHz: factor 4, rate 11025 Hz, lags 13..184.
    factor_ = std::max(1, static_cast<int>(std::lround(sampleRate / kDecimatedRate)));
    const double decimatedRate = sampleRate / factor_;
    maxLagDecimated_ = static_cast<int>(std::ceil(decimatedRate / kMinimumF0));
    minLagDecimated_ = std::max(2, static_cast<int>(std::floor(decimatedRate / kMaximumF0)));
    // The window equals the longest period, so a frame holds two of the longest periods.
    windowDecimated_ = maxLagDecimated_;
    maxLag_ = maxLagDecimated_ * factor_;
    window_ = maxLag_;
    hop_ = std::max(1, static_cast<int>(std::lround(kHopSeconds * decimatedRate))) * factor_;
    // The sizes are rounded up to powers of two so the read and write positions can wrap with a
    // mask. At 48 kHz that is 1616 rounded to 2048 at the full rate and 404 rounded to 512
    // decimated. frame_ is sized for refine's full-rate frame, which is longer than estimate's, so
    // the two share it.
    full_.assign(std::bit_ceil(static_cast<unsigned>(window_ + maxLag_ + 2 * factor_ + 8)), 0.0f);
    decimated_.assign(std::bit_ceil(static_cast<unsigned>(windowDecimated_ + maxLagDecimated_ + 4)), 0.0f);
    fullMask_ = static_cast<int>(full_.size()) - 1;
    decimatedMask_ = static_cast<int>(decimated_.size()) - 1;
    difference_.assign(static_cast<std::size_t>(maxLagDecimated_) + 1, 0.0f);
    frame_.assign(static_cast<std::size_t>(window_ + maxLag_ + 2 * factor_ + 8), 0.0f);
    // This is the period used before the first voiced estimate: 48000 / 150 = 320 samples.
    period_ = sampleRate / 150.0;
    reset();
}

void PeriodDetector::reset() {
    std::fill(full_.begin(), full_.end(), 0.0f);
    std::fill(decimated_.begin(), decimated_.end(), 0.0f);
    fullWrite_ = decimatedWrite_ = 0;
    accumulator_ = 0.0f;
    accumulated_ = 0;
    sinceAnalysis_ = 0;
    voiced_ = false;
}

float PeriodDetector::full(int age) const {
    // The write position points at the next free slot, hence the minus one. Masking a negative
    // index still wraps correctly because the size is a power of two.
    return full_[(fullWrite_ - 1 - age) & fullMask_];
}

float PeriodDetector::decimated(int age) const {
    return decimated_[(decimatedWrite_ - 1 - age) & decimatedMask_];
}

void PeriodDetector::push(float x, bool analyse) {
    full_[fullWrite_] = x;
    fullWrite_ = (fullWrite_ + 1) & fullMask_;
    accumulator_ += x;
    if (++accumulated_ == factor_) {
        // Box-car average: a crude anti-alias filter, enough for a period search.
        decimated_[decimatedWrite_] = accumulator_ / static_cast<float>(factor_);
        decimatedWrite_ = (decimatedWrite_ + 1) & decimatedMask_;
        accumulator_ = 0.0f;
        accumulated_ = 0;
    }
    // With analyse false the counter is held at hop_, so the next push with analyse true estimates
    // at once instead of waiting a whole hop.
    if (++sinceAnalysis_ >= hop_) {
        if (analyse)
            analyseNow();
        else
            sinceAnalysis_ = hop_;
    }
}

void PeriodDetector::analyseNow() {
    sinceAnalysis_ = 0;
    estimate();
}

void PeriodDetector::estimate() {
    // Frame of the decimated signal: oldest sample first. x(i) for
    // i = 0 .. window + maxLag - 1.
    const int span = windowDecimated_ + maxLagDecimated_;
    float* x = frame_.data();
    // x[0] is the oldest sample, so x + lag looks lag samples later in time.
    for (int i = 0; i < span; ++i) x[i] = decimated(span - 1 - i);

    float energy = 0.0f;
    for (int i = 0; i < windowDecimated_; ++i) energy += x[i] * x[i];
    // The threshold is the mean square times the window length (2e-6 for 200 samples). Silence
    // clears voiced_ but leaves period_ as it was.
    if (energy < kSilenceMeanSquare * static_cast<float>(windowDecimated_)) {
        voiced_ = false;
        return;
    }

    difference_[0] = 1.0f;
    float runningSum = 0.0f;
    for (int lag = 1; lag <= maxLagDecimated_; ++lag) {
        const float d = squaredDifference(x, x + lag, windowDecimated_);
        runningSum += d;
        // This is d(lag) divided by the mean of d(1..lag). A running sum of zero, as from a
        // constant signal, gives 1, meaning no dip.
        difference_[lag] = runningSum > 0.0f ? d * static_cast<float>(lag) / runningSum : 1.0f;
    }

    int best = -1;
    for (int lag = minLagDecimated_; lag <= maxLagDecimated_; ++lag) {
        if (difference_[lag] < kDipThreshold) {
            while (lag + 1 <= maxLagDecimated_ && difference_[lag + 1] < difference_[lag]) ++lag;
            best = lag;
            break;
        }
    }
    if (best < 0) {
        best = minLagDecimated_;
        for (int lag = minLagDecimated_; lag <= maxLagDecimated_; ++lag)
            if (difference_[lag] < difference_[best]) best = lag;
        // If no lag crosses 0.15, the deepest lag still counts as voiced when it is below 0.35;
        // otherwise the frame is unvoiced and period_ is kept.
        if (difference_[best] >= kVoicedLimit) {
            voiced_ = false;
            return;
        }
    }

    const double refined = refine(best);
    // Small steady changes are averaged over two analyses to calm the jitter;
    // a jump (new note, octave) is taken at once.
    if (voiced_ && std::fabs(refined / period_ - 1.0) < 0.03)
        period_ += 0.5 * (refined - period_);
    else
        period_ = refined;
    voiced_ = true;
}

double PeriodDetector::refine(int coarseLag) {
    // The coarse lag is scaled to full-rate samples and searched over ±(factor + 1). At 48 kHz a
    // coarse lag of 80 gives lags 315..325, eleven values.
    const int centre = coarseLag * factor_;
    const int low = std::max(2, centre - factor_ - 1);
    const int high = std::min(maxLag_ + factor_, centre + factor_ + 1);
    const int span = window_ + high + 1;
    float* x = frame_.data();
    for (int i = 0; i < span; ++i) x[i] = full(span - 1 - i);
    const auto squaredDifference = [&](int lag) {
        // Summed in double: the three values around the minimum are nearly
        // equal and the parabola needs their differences.
        double d = 0.0;
        for (int i = 0; i < window_; ++i) {
            const float e = x[i] - x[i + lag];
            d += static_cast<double>(e * e);
        }
        return d;
    };

    double values[64];
    // Capping the count at 64 keeps the writes inside values.
    const int count = std::min(high - low + 1, 64);
    int best = 0;
    for (int k = 0; k < count; ++k) {
        values[k] = squaredDifference(low + k);
        if (values[k] < values[best]) best = k;
    }
    double offset = 0.0;
    // The parabola needs a neighbour on each side of the minimum; at an edge the integer lag is
    // returned. Example: a = 4, b = 1, c = 2 gives curvature 4 and an offset of 0.5 * 2 / 4 =
    // 0.25.
    if (best > 0 && best < count - 1) {
        const double a = values[best - 1], b = values[best], c = values[best + 1];
        const double curvature = a - 2.0 * b + c;
        if (curvature > 0.0) offset = std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
    }
    return low + best + offset;
}

} // namespace headset::manipulator
