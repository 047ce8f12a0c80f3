#pragma once

#include "BandLayout.h"
#include "PeakingSection.h"

#include <array>

namespace headset::eq2 {

// Finds the gains of the fifteen peaking sections so that the cascade meets
// the slider gains at the band centres.
//
// A section's response spreads into its neighbours' centres, so setting each
// section to its slider's gain overshoots wherever neighbours agree. The
// solver models the cascade's response at the centres (in dB, the sum of the
// sections' responses) as J(g) g, where column m of J is section m's response
// at every centre divided by its own gain g_m. Since a section's shape in dB
// changes with its gain, J depends on g: the solver repeats g <- J(g)^-1 t
// from g = t until the response at the centres meets the targets t.
//
// Bands whose centre is too close to Nyquist for a section (above 0.45 fs)
// are left out: their section stays at 0 dB and their target is not met.
// None of the supported rates (44.1, 48, 96 kHz) loses a band.
//
// Real-time safe: no allocation, a bounded number of iterations.
class GainSolver {
public:
    using Gains = std::array<double, kNumBands>;

    static constexpr double kMaxSectionGainDb = 60.0;
    static constexpr int kMaxIterations = 16;
    static constexpr double kToleranceDb = 0.001;

    void prepare(double sampleRate);

    // Section gains for the slider gains `targetDb`. Returns the largest
    // difference between the cascade's response at a centre and its target
    // (over the bands in use).
    double solve(const Gains& targetDb, Gains& sectionDb) const;

    bool isBandInUse(std::size_t band) const { return band < numBandsInUse; }
    const PeakingShape& shape(std::size_t band) const { return shapes[band]; }

    // Response in dB of the cascade with the given section gains at `hz`.
    double responseDb(const Gains& sectionDb, double hz) const;

private:
    double residual(const Gains& targetDb, const Gains& sectionDb,
                    std::array<Gains, kNumBands>& responseAtCentres) const;

    double sampleRate = 48000.0;
    std::size_t numBandsInUse = kNumBands; // bands are in rising order, so a prefix
    std::array<PeakingShape, kNumBands> shapes{};
    std::array<double, kNumBands> phi{}; // sin^2(w / 2) at each centre
    // Column used for a section at 0 dB: its response at 1 dB, per dB.
    std::array<Gains, kNumBands> unitColumns{};
};

} // namespace headset::eq2
