#pragma once
// Where a bin sits in the square sound field, as a function of its level
// difference and phase difference: the decode tables, then the angle and radius
// warps, then the front widening. Sampled on a 64 x 64 grid so that the per-bin
// work is two bilinear lookups.
//
// Coordinates: x back (-1) .. front (+1), y left (-1) .. right (+1).
// Row i: level difference i / 31.5 - 1; column j: phase difference j / 63 * pi.
#include <cstdint>

namespace headset::upmix {

struct PositionParameters {
    static constexpr float kMinAngle = 0.3f;
    static constexpr float kMaxAngle = 6.28318531f - 0.3f;
    static constexpr float kMinRadius = -0.3f;
    static constexpr float kMaxRadius = 0.3f;
    static constexpr float kMinFrontSeparation = 0.0f;
    static constexpr float kMaxFrontSeparation = 2.0f;

    float angle = 4.0f;           // width of the front half after the angle warp, radians
    float radius = 0.3f;          // > 0 pushes positions to the border, < 0 to the middle
    float frontSeparation = 1.0f; // widening of y towards the front (1 = none)

    // Into the ranges above; a non-finite value takes the default.
    PositionParameters clamped() const;
};

class PositionMap {
public:
    static constexpr uint32_t kSize = 64;

    void build(const PositionParameters& parameters);

    const float* positionX() const { return &positionX_[0][0]; } // back/front, kSize x kSize
    const float* positionY() const { return &positionY_[0][0]; } // left/right, kSize x kSize

private:
    float positionX_[kSize][kSize] = {};
    float positionY_[kSize][kSize] = {};
};

} // namespace headset::upmix
