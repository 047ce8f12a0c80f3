#pragma once

#include <vector>

namespace headset::manipulator {

// Running estimate of the pitch period of a voice, from the most recent
// ~35 ms of input (no look-ahead).
//
// Every ~4 ms the YIN cumulative-mean-normalised difference function
// (de Cheveigne and Kawahara, 2002) runs on a copy of the input decimated to
// about 12 kHz, over periods for 60..800 Hz; the first dip below 0.15 (or the
// deepest one) picks the period. The squared difference is then evaluated at
// the full rate around that lag and a parabola through the minimum gives the
// period to a fraction of a sample, which the shifter needs: an error of 0.3 %
// in the period is an error of 5 cents in the output pitch.
class PeriodDetector {
public:
    static constexpr double kMinimumF0 = 60.0;
    static constexpr double kMaximumF0 = 800.0;

    void prepare(double sampleRate); // allocates
    void reset();
    // Appends one input sample; `analyse` false keeps the history without
    // spending time on estimates nobody reads.
    void push(float x, bool analyse = true);
    // Estimates from the current history at once (when estimates are needed
    // again after a pause).
    void analyseNow();

    bool isVoiced() const { return voiced_; }
    // Period in samples at the full rate; the last voiced value when unvoiced.
    double period() const { return period_; }
    int maximumPeriod() const { return maxLag_; }

private:
    void estimate();
    double refine(int coarseLag);
    float full(int age) const;      // input `age` samples ago (0 = newest)
    float decimated(int age) const; // decimated input, likewise

    int factor_ = 4; // decimation factor
    int maxLag_ = 800, maxLagDecimated_ = 200, minLagDecimated_ = 15;
    int window_ = 800, windowDecimated_ = 200;
    int hop_ = 192;
    std::vector<float> full_, decimated_;
    int fullMask_ = 0, decimatedMask_ = 0;
    int fullWrite_ = 0, decimatedWrite_ = 0;
    float accumulator_ = 0.0f;
    int accumulated_ = 0;
    int sinceAnalysis_ = 0;
    std::vector<float> difference_; // coarse d'(tau), 0..maxLagDecimated_
    std::vector<float> frame_;      // analysis frame, oldest sample first
    bool voiced_ = false;
    double period_ = 0.0;
};

} // namespace headset::manipulator
