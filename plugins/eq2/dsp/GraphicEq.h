#pragma once

#include "BandLayout.h"
#include "GainSolver.h"
#include "PeakingSection.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace headset::eq2 {

// The fifteen-band graphic equaliser: a cascade of peaking sections whose
// gains the GainSolver derives from the slider gains.
//
// Threads: setBandGainDb may be called from any thread at any time; it only
// stores the value and bumps a generation counter. process runs on the audio
// thread: when it sees a new generation it solves for the new section gains
// (bounded work, no allocation) and glides every section from its current
// gain to the new one over kGlideSeconds, linearly in dB, redesigning the
// sections every kUpdateInterval samples. prepare and reset must not run
// concurrently with process.
//
// With every slider at 0 dB every section is at exactly 0 dB and is skipped,
// so the output equals the input bit for bit. No latency.
class GraphicEq {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr double kGlideSeconds = 0.02;
    static constexpr int kUpdateInterval = 16; // samples between section redesigns while gliding

    GraphicEq();

    // Sets the sample rate, clears the filter memory and applies the current
    // slider gains at once (no glide).
    void prepare(double sampleRate);
    void reset();

    // Slider gain of `band` in dB, clamped to -24..+24; NaN is ignored.
    void setBandGainDb(std::size_t band, double gainDb);
    double bandGainDb(std::size_t band) const;

    // Filters channels[0 .. numChannels-1] in place; channels past
    // kMaxChannels are left untouched.
    void process(float* const* channels, int numChannels, int numSamples);

    // Gains the sections currently run at (mid-glide values while gliding),
    // and the centre error of the last solve; for tests and diagnostics.
    const GainSolver::Gains& sectionGainsDb() const { return currentDb; }
    double lastSolveErrorDb() const { return solveErrorDb; }
    const GainSolver& solver() const { return gainSolver; }

private:
    struct SectionState {
        double s1 = 0.0, s2 = 0.0; // transposed direct form II memory
    };

    void applyNewTargets(bool glide);
    void advanceGlide();
    void processSection(std::size_t band, float* samples, SectionState& state, int numSamples) const;

    GainSolver gainSolver;
    double sampleRate = 48000.0;
    int glideUpdates = 1; // section redesigns per glide

    // Written by any thread, read by the audio thread.
    std::array<std::atomic<float>, kNumBands> sliderDb;
    std::atomic<std::uint32_t> generation{0};

    // Audio thread only (and prepare/reset).
    std::uint32_t seenGeneration = 0;
    GainSolver::Gains currentDb{}; // section gains in use
    GainSolver::Gains stepDb{};    // per redesign while gliding
    GainSolver::Gains goalDb{};    // where the glide ends
    int updatesLeft = 0;
    int samplesToUpdate = 0;
    double solveErrorDb = 0.0;
    std::array<PeakingCoefficients, kNumBands> coefficients{};
    std::array<std::array<SectionState, kNumBands>, kMaxChannels> states{};
};

} // namespace headset::eq2
