/*
 * Checks HartleyTransform against a direct double-precision O(N^2) Hartley transform with the cos
 * plus sin kernel, at every size it accepts and with its vector routines both allowed and refused.
 * prepare must run first; size, bitReversal and sineTable only have meaning after it. The input is
 * scattered into bit-reversed order through bitReversal before transform, and the coefficients
 * come back in natural order. Further tests check the tables against their definitions, check that
 * two passes give N times the input, and check that sizes outside the supported range throw and
 * leave size at zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "dsp/HartleyTransform.h"

using headset::dsp::HartleyTransform;

namespace {

// Direct O(N^2) Hartley transform in double precision.
std::vector<double> directHartley(const std::vector<float>& x) {
    const size_t n = x.size();
    std::vector<double> out(n, 0.0);
    for (size_t k = 0; k < n; ++k) {
        double acc = 0.0;
        for (size_t i = 0; i < n; ++i) {
            // Reducing i·k mod N before the conversion keeps the angle in [0, 2π), so cos and sin
            // get small arguments even when i·k is large.
            const double angle = 2.0 * M_PI * static_cast<double>((i * k) % n) / static_cast<double>(n);
            acc += x[i] * (std::cos(angle) + std::sin(angle));
        }
        out[k] = acc;
    }
    return out;
}

// Every size, with the vector routines of this processor and with the baseline ones.
class HartleySizes : public ::testing::TestWithParam<std::tuple<uint32_t, bool>> {};

TEST_P(HartleySizes, MatchesDirectTransformOnRandomData) {
    const auto [log2n, allowAvx2] = GetParam();
    HartleyTransform fht;
    fht.prepare(log2n, allowAvx2);
    const uint32_t n = fht.size();
    ASSERT_EQ(n, 1u << log2n);

    std::mt19937 rng(1234 + log2n);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) v = dist(rng);

    std::vector<float> data(n);
    // transform expects its input in bit-reversed order, so each x[i] goes to position
    // bitReversal[i].
    for (uint32_t i = 0; i < n; ++i) data[fht.bitReversal()[i]] = x[i];
    fht.transform(data.data());

    const std::vector<double> expected = directHartley(x);
    // Random data of unit range: coefficients are about sqrt(N / 3) in size;
    // single-precision rounding through log2 N stages stays far below 1e-3.
    double worst = 0.0;
    for (uint32_t k = 0; k < n; ++k) worst = std::max(worst, std::fabs(data[k] - expected[k]));
    // The bound grows with sqrt(N) like the coefficients: it is 2e-3 at N = 512, 4e-3 at N = 2048,
    // and about 1.8e-4 at N = 4.
    EXPECT_LT(worst, 2e-3 * std::sqrt(static_cast<double>(n) / 512.0)) << "size " << n;
}

TEST_P(HartleySizes, TablesHaveTheirDefinition) {
    const uint32_t log2n = std::get<0>(GetParam());
    HartleyTransform fht;
    // Tables are built with the default choice of routines; both rows of each size check the same
    // tables.
    fht.prepare(log2n);
    const uint32_t n = fht.size();
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = fht.bitReversal()[i];
        // Every entry must be a valid index before it can be followed back.
        ASSERT_LT(r, n);
        ASSERT_EQ(fht.bitReversal()[r], i); // an involution
    }
    // Reversing 1 within log2 N bits leaves only the top bit set: for N = 8, 001 becomes 100,
    // which is 4 = N/2.
    EXPECT_EQ(fht.bitReversal()[1], n / 2);
    // Every 37th entry of the first half is compared with sin(2πi/N).
    for (uint32_t i = 0; i < n / 2; i += 37)
        EXPECT_NEAR(fht.sineTable()[i], std::sin(2.0 * M_PI * i / n), 1e-7);
}

// 2^2..2^7 run the plain butterflies, 2^8 up the vector kernels; the
// de-noiser uses 2^7..2^12, the upmix engine 2^9..2^13.
INSTANTIATE_TEST_SUITE_P(EverySize, HartleySizes,
                         ::testing::Combine(::testing::Range(HartleyTransform::kMinLog2Size,
                                                             HartleyTransform::kMaxLog2Size + 1),
                                            ::testing::Bool()));

// The Hartley transform undoes itself up to a factor N. The second pass needs its input
// bit-reversed again, as the first did.
TEST(HartleyTransform, TwiceGivesNTimesTheInput) {
    HartleyTransform fht;
    fht.prepare(11);
    const uint32_t n = fht.size();
    std::mt19937 rng(7);
    std::normal_distribution<float> dist;
    std::vector<float> x(n), data(n), back(n);
    for (float& v : x) v = dist(rng);
    for (uint32_t i = 0; i < n; ++i) data[fht.bitReversal()[i]] = x[i];
    fht.transform(data.data());
    for (uint32_t i = 0; i < n; ++i) back[fht.bitReversal()[i]] = data[i];
    fht.transform(back.data());
    // prepare(11) makes n = 2048, and each sample is divided by it.
    for (uint32_t i = 0; i < n; ++i) ASSERT_NEAR(back[i] / n, x[i], 1e-4) << i;
}

TEST(HartleyTransform, RejectsSizesItHasNoRoutineFor) {
    HartleyTransform fht;
    EXPECT_THROW(fht.prepare(HartleyTransform::kMinLog2Size - 1), std::invalid_argument);
    EXPECT_THROW(fht.prepare(HartleyTransform::kMaxLog2Size + 1), std::invalid_argument);
    // Neither rejected prepare leaves a size behind, so the object stays unprepared.
    EXPECT_EQ(fht.size(), 0u);
}

} // namespace
