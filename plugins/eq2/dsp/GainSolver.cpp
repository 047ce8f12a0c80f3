/*
 * Computes gains for a cascade of peaking sections so that the summed dB response at each in-use
 * band centre meets a target. prepare must run first: it counts the bands below 0.45 of the sample
 * rate, caches each centre's phi and each section's shape, and builds per-dB unit columns for
 * sections at 0 dB. solve starts from the clamped targets. It then repeatedly builds a gain-scaled
 * response matrix from the last residual evaluation, solves it with solveLinear and re-evaluates,
 * keeping the best gains seen. responseDb sums the same section designs at any frequency.
 */
#include "GainSolver.h"

#include <algorithm>
#include <cmath>

namespace headset::eq2 {

namespace {

// Bands whose centre is at or above this fraction are excluded; at 48 kHz the limit is 21600 Hz.
constexpr double kMaxCentreFraction = 0.45; // of the sample rate
// Gains smaller than this count as 0 dB, where dividing a section's response by its gain would
// give 0/0.
constexpr double kZeroGainDb = 1e-9;

using Matrix = std::array<std::array<double, kNumBands>, kNumBands>;

// Solves m x = rhs for the leading n x n block by Gaussian elimination with
// partial pivoting, in place. Returns false when the block is singular.
bool solveLinear(Matrix& m, std::array<double, kNumBands>& rhs, std::size_t n) {
    // Forward elimination: once column col is done, every entry below the diagonal in that column
    // is zero.
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < n; ++row)
            if (std::abs(m[row][col]) > std::abs(m[pivot][col]))
                pivot = row;
        // Written as a negation so that a NaN pivot also returns false.
        if (!(std::abs(m[pivot][col]) > 1e-12))
            return false;
        // The rhs rows are swapped along with the matrix rows so the system stays equivalent.
        std::swap(m[pivot], m[col]);
        std::swap(rhs[pivot], rhs[col]);
        for (std::size_t row = col + 1; row < n; ++row) {
            const double factor = m[row][col] / m[col][col];
            for (std::size_t k = col; k < n; ++k)
                m[row][k] -= factor * m[col][k];
            rhs[row] -= factor * rhs[col];
        }
    }
    // Back substitution from the last row up overwrites rhs with the solution, reading the entries
    // rhs[k] for k > row that are already solved. The unsigned `row-- > 0` form stops after row 0
    // without wrapping.
    for (std::size_t row = n; row-- > 0;) {
        double sum = rhs[row];
        for (std::size_t k = row + 1; k < n; ++k)
            sum -= m[row][k] * rhs[k];
        rhs[row] = sum / m[row][row];
    }
    return true;
}

} // namespace

void GainSolver::prepare(double newSampleRate) {
    sampleRate = newSampleRate;
    numBandsInUse = 0;
    // The loop stops at the first band at or above the limit, so the bands in use form a prefix;
    // this relies on kBands rising in centre frequency.
    while (numBandsInUse < kNumBands && kBands[numBandsInUse].centreHz < kMaxCentreFraction * sampleRate)
        ++numBandsInUse;

    // Shapes are built for all kNumBands bands, not only those in use, and GraphicEq designs
    // coefficients for every band from them.
    for (std::size_t b = 0; b < kNumBands; ++b) {
        phi[b] = PeakingCoefficients::phiAt(kBands[b].centreHz, sampleRate);
        shapes[b] = PeakingShape::make(kBands[b].centreHz, kBands[b].q, sampleRate);
    }
    for (std::size_t m = 0; m < kNumBands; ++m) {
        // At 1 dB, the response divided by the gain is the response itself, so this column serves
        // as the per-dB column of a flat section.
        const auto unit = PeakingCoefficients::design(shapes[m], 1.0);
        for (std::size_t k = 0; k < kNumBands; ++k)
            unitColumns[m][k] = unit.magnitudeDb(phi[k]);
    }
}

// Fills the n x n block of responseAtCentres, where entry [m][k] is section m's response at centre
// k. It returns the largest absolute gap between the summed response and the target. solve builds
// its next Jacobian from that matrix.
double GainSolver::residual(const Gains& targetDb, const Gains& sectionDb,
                            std::array<Gains, kNumBands>& responseAtCentres) const {
    const std::size_t n = numBandsInUse;
    for (std::size_t m = 0; m < n; ++m) {
        const auto c = PeakingCoefficients::design(shapes[m], sectionDb[m]);
        for (std::size_t k = 0; k < n; ++k)
            responseAtCentres[m][k] = c.magnitudeDb(phi[k]);
    }
    // Starting at 0 makes the result 0 when no band is in use.
    double worst = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        double total = 0.0;
        for (std::size_t m = 0; m < n; ++m)
            total += responseAtCentres[m][k];
        worst = std::max(worst, std::abs(total - targetDb[k]));
    }
    return worst;
}

double GainSolver::solve(const Gains& targetDb, Gains& sectionDb) const {
    const std::size_t n = numBandsInUse;
    // Entries past n stay 0, so unused sections remain at 0 dB.
    Gains gains{};
    for (std::size_t b = 0; b < n; ++b)
        gains[b] = std::clamp(targetDb[b], -kMaxSectionGainDb, kMaxSectionGainDb);

    std::array<Gains, kNumBands> response{};
    double error = residual(targetDb, gains, response);
    Gains best = gains;
    double bestError = error;

    // Each step holds each section's shape fixed at its current gain, with J[k][m] =
    // response[m][k] / gains[m], so that J g reproduces the current centre response exactly.
    // Example: a section at 6 dB that reads 1.5 dB at a neighbour's centre contributes 0.25 there
    // per dB. Solving J g' = t then gives gains that would meet the targets if the shapes did not
    // change with gain.
    for (int iteration = 0; iteration < kMaxIterations && error > kToleranceDb; ++iteration) {
        // J[k][m]: section m's response at centre k per dB of its own gain.
        Matrix j{};
        for (std::size_t m = 0; m < n; ++m) {
            const bool flat = std::abs(gains[m]) < kZeroGainDb;
            for (std::size_t k = 0; k < n; ++k)
                j[k][m] = flat ? unitColumns[m][k] : response[m][k] / gains[m];
        }
        Gains next = targetDb;
        // A singular matrix ends the iteration; the best gains found so far are still returned.
        if (!solveLinear(j, next, n))
            break;
        for (std::size_t b = 0; b < n; ++b)
            gains[b] = std::clamp(next[b], -kMaxSectionGainDb, kMaxSectionGainDb);

        error = residual(targetDb, gains, response);
        // A step that raises the error still seeds the next step, but only the best set is
        // reported.
        if (error < bestError) {
            bestError = error;
            best = gains;
        }
    }

    // Zeroing first leaves the bands that are not in use at exactly 0 dB.
    sectionDb = Gains{};
    for (std::size_t b = 0; b < n; ++b)
        sectionDb[b] = best[b];
    return bestError;
}

// Sums only the bands in use, at any frequency, including frequencies between the centres.
double GainSolver::responseDb(const Gains& sectionDb, double hz) const {
    const double phiAtHz = PeakingCoefficients::phiAt(hz, sampleRate);
    double total = 0.0;
    for (std::size_t m = 0; m < numBandsInUse; ++m)
        total += PeakingCoefficients::design(shapes[m], sectionDb[m]).magnitudeDb(phiAtHz);
    return total;
}

} // namespace headset::eq2
