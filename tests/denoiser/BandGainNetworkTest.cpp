/*
 * Tests the de-noiser's band analysis and its band-gain network. BandEnergies is prepared from the
 * FrameLayout for a sample rate, then turns a per-bin power spectrum into log band powers and
 * spreads band gains back out to bins; the tests check that bands tile the bins, that silence sits
 * at the log floor and that spreading interpolates between band centres. The network is compared
 * frame by frame with generated reference data, again after a reset, and is checked to keep finite
 * outputs within 0 to 1 on extreme features.
 */
#include "BandEnergies.h"
#include "BandGainNetwork.h"
#include "generated/BandGainNetworkReference.h"
#include "FrameLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace headset;
using namespace headset::denoiser;

namespace {

// ---- Band grid -------------------------------------------------------------

class BandGridAtRate : public ::testing::TestWithParam<double> {};

// Band edges must chain: band 0 starts at bin 0, each band ends where the next begins, and the
// last may end short of bins() but never beyond it.
TEST_P(BandGridAtRate, BandsTileTheBinsBelowTwentyKilohertzWithoutGapOrOverlap) {
    const auto layout = FrameLayout::forSampleRate(GetParam());
    ASSERT_TRUE(layout);
    BandEnergies bands;
    bands.prepare(*layout);
    EXPECT_EQ(bands.firstBin(0), 0);
    for (int b = 0; b + 1 < BandEnergies::kBands; ++b)
        EXPECT_EQ(bands.endBin(b), bands.firstBin(b + 1)) << "band " << b;
    EXPECT_LE(bands.endBin(BandEnergies::kBands - 1), layout->bins());

    // A flat periodogram of 1 per bin: each band's power is its bin count,
    // and an empty band (above the Nyquist frequency) sits at the log floor.
    std::vector<float> power(static_cast<size_t>(layout->bins()), 1.0f);
    float bandLog[BandEnergies::kBands];
    // With power 1 in every bin, a band of width w has power w and log power log10(w); a 4-bin
    // band gives about 0.602.
    bands.logPower(power.data(), bandLog);
    for (int b = 0; b < BandEnergies::kBands; ++b) {
        const int width = bands.endBin(b) - bands.firstBin(b);
        // A zero-width band has no power to take the log of, so it must come out exactly at
        // kLogFloor.
        if (width == 0)
            EXPECT_EQ(bandLog[b], BandEnergies::kLogFloor) << "band " << b;
        else
            EXPECT_NEAR(bandLog[b], std::log10(static_cast<float>(width)), 1e-5f) << "band " << b;
    }
}

// Each rate gets its own FrameLayout, and the grid checks run on every one.
INSTANTIATE_TEST_SUITE_P(Rates, BandGridAtRate, ::testing::Values(16000.0, 44100.0, 48000.0, 96000.0));

TEST(BandEnergies, DigitalSilenceSitsAtTheLogFloor) {
    const auto layout = FrameLayout::forSampleRate(48000.0);
    BandEnergies bands;
    bands.prepare(*layout);
    std::vector<float> silence(static_cast<size_t>(layout->bins()), 0.0f);
    float bandLog[BandEnergies::kBands];
    // All-zero power must map exactly to the floor rather than to the log of zero, which is minus
    // infinity.
    bands.logPower(silence.data(), bandLog);
    for (float v : bandLog)
        EXPECT_EQ(v, BandEnergies::kLogFloor);
}

TEST(BandEnergies, SpreadGivesBandGainsAtCentresAndInterpolatesBetween) {
    const auto layout = FrameLayout::forSampleRate(48000.0);
    BandEnergies bands;
    bands.prepare(*layout);
    float bandGains[BandEnergies::kBands];
    for (int b = 0; b < BandEnergies::kBands; ++b)
        bandGains[b] = b % 2 == 0 ? 1.0f : 0.0f;
    // Starting every bin at -1 exposes any bin spread leaves unwritten, since -1 fails the range
    // check below.
    std::vector<float> binGains(static_cast<size_t>(layout->bins()), -1.0f);
    bands.spread(bandGains, binGains.data());
    for (float g : binGains) {
        EXPECT_GE(g, 0.0f);
        EXPECT_LE(g, 1.0f);
    }
    EXPECT_EQ(binGains.front(), 1.0f);                               // below the first centre: flat
    EXPECT_EQ(binGains.back(), bandGains[BandEnergies::kBands - 1]); // above the last: flat
    // Between the 2nd and 3rd bands' centres (150 Hz: gain 0, 250 Hz: gain 1)
    // the gain rises linearly with frequency.
    for (int bin = 4; bin <= 5; ++bin) {
        const double hz = bin * layout->binHz();
        // The expected gain is linear from 150 to 250 Hz: a bin at 200 Hz should get (200 - 150) /
        // 100 = 0.5.
        EXPECT_NEAR(binGains[static_cast<size_t>(bin)], (hz - 150.0) / 100.0, 1e-5) << hz << " Hz";
    }
}

// ---- Inference ---------------------------------------------------------------

TEST(BandGainNetwork, ReproducesTheTrainingScriptsOutputFrameByFrame) {
    using namespace band_gain_reference;
    // The static_assert stops the build if the reference data was generated for a different
    // feature or output count.
    static_assert(kFeatures == BandGainNetworkWeights::kFeatures && kOutputs == BandGainNetworkWeights::kOutputs);
    BandGainNetwork network;
    for (int pass = 0; pass < 2; ++pass) { // the second after reset(): the state starts from zero again
        network.reset();
        for (int f = 0; f < kFrames; ++f) {
            // Frame f's features start at offset f * kFeatures in the flat reference array, and
            // its expected outputs at f * kOutputs.
            network.run(kFeatureFrames + f * kFeatures);
            for (int o = 0; o < kOutputs; ++o)
                EXPECT_NEAR(network.outputs()[static_cast<size_t>(o)], kOutputFrames[f * kOutputs + o], 2e-5f)
                    << "pass " << pass << " frame " << f << " output " << o;
        }
    }
}

TEST(BandGainNetwork, OutputsStayGainsAndProbabilitiesOnExtremeInput) {
    BandGainNetwork network;
    // The log floor, zero and a large 10 each repeat for 50 frames, letting the network's state
    // build up before its outputs are checked.
    const float extremes[] = {BandEnergies::kLogFloor, 0.0f, 10.0f};
    for (float level : extremes) {
        float features[BandGainNetworkWeights::kFeatures];
        std::fill(std::begin(features), std::end(features), level);
        for (int f = 0; f < 50; ++f)
            network.run(features);
        for (float v : network.outputs()) {
            EXPECT_TRUE(std::isfinite(v)) << level;
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
    }
}

} // namespace
