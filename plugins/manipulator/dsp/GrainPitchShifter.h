#pragma once

#include "EngageFade.h"
#include "OnePoleSmoother.h"
#include "PeriodDetector.h"

#include <cstdint>
#include <vector>

namespace headset::manipulator {

// Pitch and formant shifter for one voice channel: time-domain pitch-
// synchronous overlap-add (TD-PSOLA) with resampled grains.
//
// Model. A voiced sound is a train of vocal-tract impulse responses, one per
// pitch period T. Each grain is a Hann-windowed stretch of two periods of the
// input (centred c, half-width Wa). Grains are laid down every T / r samples in
// the output, so the output's f0 is exactly r times the input's; within a
// grain the waveform keeps its shape, so the spectral envelope (formants)
// stays where it was. Reading a grain at speed phi (half-width Wa / phi in the
// output) scales its envelope by phi without touching the grain spacing, which
// moves formants independently of pitch. Successive grain centres advance by
// whole periods, chosen so that each grain comes from the input about L
// samples before it is played: periods are repeated when r > 1 and skipped
// when r < 1, and the delay stays L on average.
//
// Latency. A grain needs Wa input samples after its centre and starts Wa/phi
// before it, so L >= Wa (1 + 1/phi) + T/2; L is fixed at 19 ms for every
// setting (the host is told one value), and for low voices the grain is
// shortened below two periods to fit.
//
// Why our own: measured at 48 kHz on a 150 Hz vowel, the packaged real-time
// stretchers hold the pitch within 1 cent but their delay is 16-64 ms
// (phase vocoder, short window: 16-32 ms; long window: 32-64 ms) or 13-19 ms
// with a shortened overlap-add sequence, and in both it changes with the pitch
// ratio, which a host cannot compensate; the overlap-add one has no formant
// control and grows its buffers while processing, and the phase vocoder is
// GPL. This shifter has one fixed delay, formant control, and never
// allocates after prepare().
//
// When pitch and formant are both 0 the shifter fades to a plain delay of L
// samples, so the neutral voice is exact.
class GrainPitchShifter {
public:
    static constexpr double kLatencySeconds = 0.019;

    void prepare(double sampleRate); // allocates
    void reset();
    int latencySamples() const { return latency_; }
    void setTargets(float pitchSemitones, float formantSemitones);
    float process(float x);

private:
    void renderGrain(std::int64_t newest);
    float readInput(double position) const; // cubic interpolation
    float window(double u) const;           // Hann, u in [-1, 1]
    double currentPeriod();
    double synthesisHalfWidth(double period) const;

    double sampleRate_ = 48000.0;
    int latency_ = 912;
    std::vector<float> input_, output_, hann_;
    std::int64_t inputMask_ = 0, outputMask_ = 0;
    std::int64_t written_ = 0; // input samples received so far
    PeriodDetector detector_;
    OnePoleSmoother pitch_, formant_;
    EngageFade fade_;
    bool synchronised_ = false;
    double nextCentre_ = 0.0; // output time of the next grain's centre
    double lastSource_ = 0.0; // input time of the previous grain's centre
    double unvoicedPeriod_ = 240.0;
    long grainsSinceSync_ = 0;
    std::uint32_t noise_ = 1; // jitter of the pseudo-period in noise
};

} // namespace headset::manipulator
