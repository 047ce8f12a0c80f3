#include <gtest/gtest.h>

#include <cmath>

#include "upmix/UpmixDesignTables.h"

using namespace headset::upmix;

namespace {

enum { FL,
       FR,
       C,
       SL,
       SR,
       RL,
       RR };
constexpr int kLast = kMapGrid - 1;
constexpr int kT = kDesignTableSize;

float map(int s, int row, int col) { return upmixChannelMaps[s][row][col]; }

TEST(UpmixChannelMaps, TellingEntries) {
    struct Entry {
        int speaker, row, col;
        float value, tolerance;
    };
    const Entry entries[] = {
        {FL, 0, 20, 1.0f, 1e-6f},    // front-left corner
        {C, 10, 20, 1.0f, 1e-6f},    // middle of the front edge
        {SL, 0, 10, 1.0f, 1e-6f},    // middle of the left edge
        {RL, 0, 0, 1.0f, 1e-6f},     // rear-left corner
        {RL, 10, 0, 0.708f, 0.002f}, // middle of the back edge, shared by the rears
        {FL, 10, 10, 0.13f, 0.01f},  // the middle of the field: a diffuse spread
        {C, 10, 10, 0.13f, 0.01f},
        {SL, 10, 10, 0.13f, 0.01f},
        {RL, 10, 10, 0.23f, 0.01f},
    };
    for (const Entry& e : entries)
        EXPECT_NEAR(map(e.speaker, e.row, e.col), e.value, e.tolerance)
            << "map " << e.speaker << " row " << e.row << " col " << e.col;
}

TEST(UpmixChannelMaps, FrontLeftIsSilentOnTheRightHalfAndTheBackEdge) {
    for (int row = 0; row <= kLast; ++row) EXPECT_EQ(map(FL, row, 0), 0.0f) << row;
    for (int row = 11; row <= kLast; ++row)
        for (int col = 0; col <= kLast; ++col) EXPECT_EQ(map(FL, row, col), 0.0f) << row << "," << col;
}

TEST(UpmixChannelMaps, RightSpeakersMirrorLeftOnesAndCentreIsSymmetric) {
    const int pairs[][2] = {{FL, FR}, {SL, SR}, {RL, RR}, {C, C}};
    for (const auto& p : pairs)
        for (int row = 0; row <= kLast; ++row)
            for (int col = 0; col <= kLast; ++col)
                EXPECT_NEAR(map(p[1], row, col), map(p[0], kLast - row, col), 0.0025f)
                    << p[0] << " vs " << p[1] << " at " << row << "," << col;
}

TEST(UpmixChannelMaps, PowerIsPreservedOnTheBorderAndGainsStayInRange) {
    for (int row = 0; row <= kLast; ++row) {
        for (int col = 0; col <= kLast; ++col) {
            double power = 0.0;
            for (int s = 0; s < kMapSpeakers; ++s) {
                const float g = map(s, row, col);
                EXPECT_GE(g, 0.0f);
                EXPECT_LE(g, 1.0f);
                power += g * g;
            }
            const bool border = row == 0 || row == kLast || col == 0 || col == kLast;
            if (border) {
                EXPECT_NEAR(power, 1.0, 1e-5) << row << "," << col;
            } else {
                EXPECT_LT(power, 1.0 + 1e-5) << row << "," << col;
            }
        }
    }
}

TEST(UpmixDecodeTables, TellingEntries) {
    // Equal in-phase signals: just inside the middle of the front edge.
    EXPECT_NEAR(upmixDecodeRadius[128][0], 0.986f, 0.0005f);
    EXPECT_NEAR(upmixDecodeAngle[128][0], 0.004f, 0.0005f);
    // Equal signals in opposite phase: the middle of the back edge.
    EXPECT_NEAR(upmixDecodeRadius[128][255], 1.0f, 0.0005f);
    EXPECT_NEAR(upmixDecodeAngle[128][255], 3.119f, 0.0005f);
    // One channel alone: its front corner, whatever the phase.
    for (int col = 0; col < kT; ++col) {
        EXPECT_GE(upmixDecodeRadius[0][col], 1.379f) << col;
        EXPECT_LE(upmixDecodeRadius[0][col], std::sqrt(2.0f) + 1e-6f) << col;
        EXPECT_NEAR(upmixDecodeAngle[0][col], -M_PI / 4, 0.01) << col;
        EXPECT_GE(upmixDecodeRadius[255][col], 1.379f) << col;
        EXPECT_NEAR(upmixDecodeAngle[255][col], M_PI / 4, 0.01) << col;
    }
}

TEST(UpmixDecodeTables, RangesAndLeftRightMirror) {
    for (int row = 0; row < kT; ++row) {
        for (int col = 0; col < kT; ++col) {
            const float r = upmixDecodeRadius[row][col], a = upmixDecodeAngle[row][col];
            ASSERT_GE(r, 0.0088f) << row << "," << col;
            ASSERT_LE(r, std::sqrt(2.0f) + 1e-6f) << row << "," << col;
            ASSERT_GE(a, -M_PI) << row << "," << col;
            ASSERT_LE(a, M_PI) << row << "," << col;
            // Swapping the channels swaps left and right.
            ASSERT_NEAR(upmixDecodeRadius[kT - 1 - row][col], r, 1e-5f) << row << "," << col;
            ASSERT_NEAR(upmixDecodeAngle[kT - 1 - row][col], -a, 1e-5f) << row << "," << col;
        }
    }
}

TEST(UpmixWarpTables, RangesAndFixedPoints) {
    const int identityAngleColumn = 128; // angle parameter pi sits between columns 127 and 128
    for (int row = 0; row < kT; ++row) {
        const double theta = row / 255.0 * 2.0 * M_PI - M_PI;
        for (int col = 0; col < kT; ++col) {
            const float a = upmixAngleWarp[row][col];
            ASSERT_GE(a, -M_PI - 1e-6) << row << "," << col;
            ASSERT_LE(a, M_PI + 1e-6) << row << "," << col;
            ASSERT_NEAR(upmixAngleWarp[kT - 1 - row][col], -a, 1e-5f) << row << "," << col;
            const float r = upmixRadiusWarp[row][col];
            ASSERT_GE(r, 0.0f);
            ASSERT_LE(r, std::sqrt(2.0f) + 1e-6f);
        }
        // Straight ahead and straight behind stay where they are for any parameter.
        if (row == 0 || row == kT - 1) {
            for (int col = 1; col < kT - 1; ++col) EXPECT_NEAR(std::fabs(upmixAngleWarp[row][col]), M_PI, 1e-5);
        }
        // Near the identity column the warp hardly moves anything.
        EXPECT_NEAR(upmixAngleWarp[row][identityAngleColumn], theta, 0.02) << row;
    }
    // Radius: the middle and the corners are fixed; column 127.5 (parameter 0) is the identity.
    for (int col = 0; col < kT; ++col) {
        EXPECT_EQ(upmixRadiusWarp[0][col], 0.0f);
        EXPECT_NEAR(upmixRadiusWarp[kT - 1][col], std::sqrt(2.0f), 1e-6f);
    }
    // A positive parameter moves positions outwards, a negative one inwards.
    EXPECT_GT(upmixRadiusWarp[100][255], upmixRadiusWarp[100][128]);
    EXPECT_LT(upmixRadiusWarp[100][0], upmixRadiusWarp[100][127]);
}

} // namespace
