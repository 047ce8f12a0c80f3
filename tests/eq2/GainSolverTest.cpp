// Accuracy of the graphic equaliser's design: the cascade's response at each
// band centre against the slider gains, over many random settings and a set
// of hard ones, at the three rates the headset runs at.
#include "GainSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using headset::eq2::GainSolver;
using headset::eq2::kBands;
using headset::eq2::kNumBands;

const double kRates[] = {44100.0, 48000.0, 96000.0};

// Largest |response at centre - slider| with the sections the solver chose,
// evaluated independently of the solver's own residual.
double worstCentreErrorDb(const GainSolver& solver, const GainSolver::Gains& sliders, const GainSolver::Gains& sections) {
    double worst = 0.0;
    for (std::size_t b = 0; b < kNumBands; ++b)
        worst = std::max(worst, std::abs(solver.responseDb(sections, kBands[b].centreHz) - sliders[b]));
    return worst;
}

struct RandomRun {
    double rangeDb;
    bool wholeDecibels; // the panel sends whole decibels; the parameter takes any value
    double allowedErrorDb;
};

// Within +-10 dB the aim is +-1 dB; the solver reaches about 0.001 dB. Over
// the full +-24 dB 99 % of random settings still come within 0.001 dB, but
// settings with steep opposite neighbours would need sections beyond the
// 60 dB limit and miss by up to about 2.3 dB (alternating +-24: 2.9 dB).
const RandomRun kRandomRuns[] = {
    {10.0, true, 1.0},
    {10.0, false, 1.0},
    {24.0, false, 3.0},
};

TEST(GainSolver, RandomSettingsMeetTheSlidersAtEveryCentre) {
    for (double rate : kRates) {
        GainSolver solver;
        solver.prepare(rate);
        for (const auto& run : kRandomRuns) {
            std::mt19937 rng(static_cast<unsigned>(rate) + static_cast<unsigned>(run.rangeDb));
            std::uniform_real_distribution<double> gain(-run.rangeDb, run.rangeDb);
            double worst = 0.0;
            for (int trial = 0; trial < 400; ++trial) {
                GainSolver::Gains sliders{}, sections{};
                for (auto& s : sliders)
                    s = run.wholeDecibels ? std::round(gain(rng)) : gain(rng);
                solver.solve(sliders, sections);
                worst = std::max(worst, worstCentreErrorDb(solver, sliders, sections));
            }
            EXPECT_LE(worst, run.allowedErrorDb) << "rate " << rate << ", range +-" << run.rangeDb;
        }
    }
}

GainSolver::Gains pattern(double (*f)(std::size_t)) {
    GainSolver::Gains g{};
    for (std::size_t b = 0; b < kNumBands; ++b)
        g[b] = f(b);
    return g;
}

struct HardCase {
    const char* name;
    GainSolver::Gains sliders;
    double allowedErrorDb;
};

TEST(GainSolver, HardSettingsMeetTheSliders) {
    const HardCase cases[] = {
        {"alternating +-10", pattern([](std::size_t b) { return b % 2 ? 10.0 : -10.0; }), 1.0},
        {"alternating +-24", pattern([](std::size_t b) { return b % 2 ? -24.0 : 24.0; }), 3.0},
        {"all +10", pattern([](std::size_t) { return 10.0; }), 1.0},
        {"all -24", pattern([](std::size_t) { return -24.0; }), 0.05},
        {"14k up, 16k down", pattern([](std::size_t b) { return b == 13 ? 10.0 : b == 14 ? -10.0
                                                                                         : 0.0; }), 1.0},
        {"14k down, 16k up", pattern([](std::size_t b) { return b == 13 ? -24.0 : b == 14 ? 24.0
                                                                                          : 0.0; }), 0.05},
        {"only 16k", pattern([](std::size_t b) { return b == 14 ? 10.0 : 0.0; }), 1.0},
        {"only 40", pattern([](std::size_t b) { return b == 0 ? -10.0 : 0.0; }), 1.0},
        {"step at 1k", pattern([](std::size_t b) { return b < 7 ? -10.0 : 10.0; }), 1.0},
    };
    for (double rate : kRates) {
        GainSolver solver;
        solver.prepare(rate);
        for (const auto& c : cases) {
            GainSolver::Gains sections{};
            const double reported = solver.solve(c.sliders, sections);
            const double measured = worstCentreErrorDb(solver, c.sliders, sections);
            EXPECT_LE(measured, c.allowedErrorDb) << c.name << " at " << rate;
            EXPECT_NEAR(reported, measured, 1e-6) << c.name << " at " << rate;
            for (double s : sections)
                EXPECT_LE(std::abs(s), GainSolver::kMaxSectionGainDb);
        }
    }
}

// All sliders equal should sound like a plain gain between the outer centres,
// not like a comb: the ripple between centres stays small.
TEST(GainSolver, EqualSlidersGiveASmoothPlateau) {
    for (double rate : kRates) {
        GainSolver solver;
        solver.prepare(rate);
        for (double level : {-10.0, 10.0}) {
            GainSolver::Gains sliders{}, sections{};
            sliders.fill(level);
            solver.solve(sliders, sections);
            for (double hz = 40.0; hz <= 16000.0; hz *= 1.02)
                EXPECT_NEAR(solver.responseDb(sections, hz), level, 1.0) << hz << " Hz at " << rate;
        }
    }
}

TEST(GainSolver, FlatSlidersGiveExactlyFlatSections) {
    GainSolver solver;
    solver.prepare(48000.0);
    GainSolver::Gains sliders{}, sections{};
    sections.fill(99.0);
    EXPECT_EQ(solver.solve(sliders, sections), 0.0);
    for (double s : sections)
        EXPECT_EQ(s, 0.0);
}

TEST(GainSolver, BandsTooCloseToNyquistAreLeftOut) {
    GainSolver solver;
    solver.prepare(22050.0); // 10, 14 and 16 kHz lie above 0.45 fs
    EXPECT_TRUE(solver.isBandInUse(11));
    EXPECT_FALSE(solver.isBandInUse(12));
    GainSolver::Gains sliders{}, sections{};
    sliders.fill(6.0);
    EXPECT_LT(solver.solve(sliders, sections), 1.0);
    EXPECT_EQ(sections[12], 0.0);
    EXPECT_EQ(sections[14], 0.0);
}

} // namespace
